"""What a screen reader reads of each screen: walks the screens of the app one after
another (the main window with a list long enough to scroll, the settings and the screens
their rows open, What's New among them, the theme, app icon and editor settings pickers
and a script's editor) and fails on any node named after its GTK or gtkmm class, as GTK
names a widget nobody named ("gtkmm__GtkImage", "GtkScrollbar"). Every screen is walked
before the test fails, so one run lists every such name and where it is."""

import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
# Settings rows that open a screen in the settings window, with a text of that screen.
SETTINGS_ROWS = [("Siri Shortcuts", "No Shortcuts"), ("Quick Actions", None), ("File Bookmarks", "No Bookmarks"),
                 ("What's New", None), ("About", None), ("Licenses", None)]


class AccessibleNamesTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-names-")
        self.env = gui.fresh_environment(self.home)
        self.env["G_DEBUG"] = "fatal-criticals"
        # Enough scripts that the list scrolls, so its scroll bar is in the tree.
        gui.write_scripts(self.home, {"Script %02d" % i: "log(%d)\n" % i for i in range(60)})
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        self.found = {}

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def walk(self, what, root):
        # Each name with the nearest ancestor that has a name of its own, so a failure
        # says which widget of the screen is unnamed.
        places = set()
        for node in gui.find_all(root, limit=20000):
            if not gui.TYPE_NAME.match(gui.name(node)) or self.shows_its_name(node):
                continue
            above = node.get_parent()
            while above is not None and (not gui.name(above) or gui.TYPE_NAME.match(gui.name(above))):
                above = above.get_parent()
            places.add("%s (%s) in %s %r" % (gui.name(node), gui.role(node), gui.role(above) if above else "?",
                                             gui.name(above) if above else ""))
        if places:
            self.found[what] = sorted(places)

    @staticmethod
    def shows_its_name(node):
        """Whether the name is a text the node (or a label in it) shows: a library on
        Licenses is called "GtkSourceView", and its row is named by that title."""
        for label in gui.find_all(node, "label", limit=50):
            shown = label.get_text_iface()
            if shown is not None and shown.get_text(0, shown.get_character_count()) == gui.name(node):
                return True
        return False

    def settings_screen(self, which, title):
        gui.activate_action(BUS_NAME, OBJECT_PATH, "show-settings-screen", "'%s'" % which)
        window = gui.window(self.app, title)
        self.walk(title, window)
        gui.click(self.app, gui.find(window, "push button", "Close"))
        gui.poll(lambda: not gui.showing(window), 5, "%s to close" % title)

    def test_no_screen_names_a_node_after_its_class(self):
        gui.find(self.main, "label", "Script 59")
        self.walk("main window", self.main)

        for which, title in (("theme", "Theme"), ("app-icon-style", "App Icon"), ("editor", "Editor")):
            self.settings_screen(which, title)

        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        self.walk("Settings", settings)
        for row, text in SETTINGS_ROWS:
            gui.click(self.app, gui.find(settings, "push button", row))
            if text:
                gui.find(settings, "label", text)
            else:
                gui.find(settings, "push button", "Back")
            self.walk(row, settings)
            gui.click(self.app, gui.find(settings, "push button", "Back"))
            gui.find(settings, "push button", row)
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")

        subprocess.run([VELMORA, "velmora:///open?scriptName=Script%2001"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        gui.find(self.main, "text", "Script editor")
        self.walk("script editor", self.main)

        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})


if __name__ == "__main__":
    unittest.main(verbosity=2)
