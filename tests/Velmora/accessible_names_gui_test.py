"""What a screen reader reads of each screen: walks the screens of the app one after
another (the main window with a list long enough to scroll, the settings and the screens
their rows open, What's New among them, the theme, app icon and editor settings pickers,
a script's editor, the file bookmarks with bookmarks listed and with none, and the event
editor a script opens over the calendar service; the gallery's sections, a script's
details and its error panel) and fails on any node named after its
GTK or gtkmm class, as GTK names a widget nobody named ("gtkmm__GtkImage",
"GtkScrollbar"). Every screen is walked before the test fails, so one run lists every
such name and where it is. The bookmarks screen reads out only the state it shows: its
empty state's texts while it has no bookmarks, never beside a list of them."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
INTENTS = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
# Settings rows that open a screen in the settings window, with a text of that screen.
SETTINGS_ROWS = [("Siri Shortcuts", "No Shortcuts"), ("Quick Actions", None), ("File Bookmarks", "No Bookmarks"),
                 ("What's New", None), ("About", None), ("Licenses", None)]
# What the bookmarks screen says with no bookmarks, and under a list of them.
BOOKMARKS_EMPTY_TEXTS = ["No Bookmarks", "Bookmark a file or folder to use it in your scripts.",
                         "A bookmark gives your scripts lasting access to a file or folder outside the app. "
                         "Scripts refer to it by its name."]
BOOKMARKS_USAGE = "Scripts can read and write bookmarked files and folders by the bookmark's name."
# First, a name that would stretch the key commands' window if written out whole: the
# first scripts of the list have key commands.
LONG_NAME = "A script with a rather long name that goes on about what it does every single morning"
SCRIPTS = {LONG_NAME: "log('long')\n"}
SCRIPTS.update({"Script %02d" % i: "log(%d)\n" % i for i in range(60)})
# Opens the event editor for a new event, as a script does; Cancel hands back nothing.
SCRIPTS["New Event"] = ('const event = await CalendarEvent.presentCreate()\n'
                        'log("created " + (event ? event.title : "nothing"))\n')
# Opens the dictation screen, which listens until Done.
SCRIPTS["Dictate"] = "log(await Dictation.start('en-US'))\n"
# Runs until the test is done with it: its tile shows the running script's spinner.
SCRIPTS["Slow"] = "await new Promise(done => Timer.schedule(60000, false, done))\n"


class AccessibleNamesTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-names-")
        self.env = gui.fresh_environment(self.home)
        self.env["G_DEBUG"] = "fatal-criticals"
        # Enough scripts that the list scrolls, so its scroll bar is in the tree.
        gui.write_scripts(self.home, SCRIPTS)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        self.found = {}

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def walk(self, what, root, type_name=gui.TYPE_NAME):
        # Each name with the nearest ancestor that has a name of its own, so a failure
        # says which widget of the screen is unnamed.
        places = set()
        for node in gui.find_all(root, limit=20000):
            if not type_name.match(gui.name(node)) or self.shows_its_name(node):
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

    def open_bookmarks(self):
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "File Bookmarks"))
        return settings

    def labels(self, root):
        return {gui.name(label) for label in gui.find_all(root, "label", limit=20000)}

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

    def test_the_bookmarks_screen_reads_out_only_the_state_it_shows(self):
        # A bookmark made through the intents program, as a shortcut makes one.
        notes = os.path.join(self.home, "notes.txt")
        with open(notes, "w") as f:
            f.write("notes")
        intent = {"intent": "CreateFileBookmarkIntent", "name": "Notes",
                  "location": {"fileURL": "file://" + urllib.parse.quote(notes)}}
        made = subprocess.run([INTENTS, "--no-windows"], input=json.dumps(intent), env=self.env, capture_output=True,
                              text=True, timeout=gui.scaled(30))
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)

        settings = self.open_bookmarks()
        row = gui.find(settings, "list item", "Notes")
        gui.find(settings, "label", BOOKMARKS_USAGE)
        self.assertEqual([t for t in BOOKMARKS_EMPTY_TEXTS if t in self.labels(settings)], [],
                         "the empty state's texts beside the listed bookmark")
        self.walk("File Bookmarks with a bookmark", settings)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-bookmarks.png")

        # Removed from its row's menu: the empty state comes back, and with it its texts;
        # the list's go.
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
        box = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b3c")
        gui.click(self.app, gui.find(settings, "menu item", "Remove"))
        gui.absent(settings, "list item", "Notes")
        gui.poll(lambda: set(BOOKMARKS_EMPTY_TEXTS) <= self.labels(settings), 10, "the empty state's texts")
        self.assertNotIn(BOOKMARKS_USAGE, self.labels(settings))
        self.walk("File Bookmarks with none left", settings)

        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})

    def test_the_event_editor_names_its_parts(self):
        # Opened by a script run from the app, over the calendar service of the test's bus.
        subprocess.run([VELMORA, "velmora:///run?scriptName=New%20Event"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        editor = gui.window(self.app, "New Event", timeout=60)
        gui.find(editor, "text", "Title")
        # The calendar choice is offered (the service has its local calendar): the drop-down
        # and the button in it that opens its list are read out as the field they are.
        choice = gui.find(editor, "combo box", "Calendar")
        opener = gui.find(choice, "push button")
        self.walk("event editor", editor)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-event-editor.png")
        # Its list of calendars, open.
        gui.click(self.app, opener)
        gui.find(choice, "list item")
        self.walk("event editor's calendars", editor)

        Atspi.generate_keyboard_event(0xFF1B, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.click(self.app, gui.find(editor, "push button", "Cancel"))
        gui.poll(lambda: not gui.showing(editor), 10, "the editor to close")
        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})
        self.assertEqual(gui.name(opener), "Calendar")

    def walk_icon_picker(self):
        """The icon picker of a script's settings: its colours, then its glyphs."""
        subprocess.run([VELMORA, "velmora:///open?scriptName=Script%2001&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Icon"))
        gui.find(settings, "push button", "green")
        self.walk("icon picker's colours", settings)
        gui.click(self.app, [n for n in gui.find_all(settings, None, "Glyphs") if gui.role(n) != "label"][0])
        gui.find(settings, "push button", "rocket", timeout=10)
        self.walk("icon picker's glyphs", settings)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-icon-picker.png")
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.find(settings, "push button", "Icon")
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the script settings to close")

    def walk_dictation(self):
        """The dictation screen while it listens, with nothing heard yet: a sound server of
        the test's own in the app's runtime folder, where the app looks for one."""
        server = gui.start_dying_with_us(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                          "-L", "module-null-sink sink_name=speakers", "-L", "module-native-protocol-unix"],
                                         env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "pulse", "native")
            gui.poll(lambda: os.path.exists(socket), 10, "the sound server")
            # The run starts the recognizer, which reads its model: the window is waited for
            # rather than the command that asked for it.
            asking = subprocess.Popen([VELMORA, "velmora:///run?scriptName=Dictate"], env=self.env)
            screen = gui.window(self.app, "Dictation", timeout=60)
            gui.find(screen, "push button", "Done")
            self.walk("dictation", screen)
            gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-dictation.png")
            gui.click(self.app, gui.find(screen, "push button", "Done"))
            gui.poll(lambda: not gui.showing(screen), 20, "the dictation screen to close")
            asking.wait(timeout=gui.scaled(30))
        finally:
            gui.stop(server)

    def walk_shortcuts(self):
        """The window that lists the key commands (Ctrl+?)."""
        gui.activate_action(BUS_NAME, OBJECT_PATH, "shortcuts")
        shortcuts = gui.window(self.app, "Keyboard Shortcuts")
        gui.find(shortcuts, "label", "New Script")
        # A long script name is cut short, and the window keeps a size that fits the screen.
        gui.find(shortcuts, "label", "Run " + LONG_NAME)
        box = shortcuts.get_extents(Atspi.CoordType.SCREEN)
        self.assertLessEqual(box.width, 900, "the window is %dx%d" % (box.width, box.height))
        self.walk("shortcuts window", shortcuts)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-shortcuts.png")
        Atspi.generate_keyboard_event(0xFF1B, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.poll(lambda: not gui.showing(shortcuts), 5, "the shortcuts window to close")

    def test_the_icon_picker_dictation_and_shortcuts_name_their_parts(self):
        self.walk_icon_picker()
        self.walk_dictation()
        self.walk_shortcuts()
        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})

    # ------------------------------------ share sheet inputs, empty texts, log settings

    def walk_share_sheet_inputs(self):
        """The list of what a script takes from the share sheet, in its settings."""
        subprocess.run([VELMORA, "velmora:///open?scriptName=Script%2001&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Share Sheet Inputs"))
        gui.find(settings, "check box", "Text")
        self.walk("Share Sheet Inputs", settings)
        return settings

    def walk_shortcut_without_value(self):
        """A Siri shortcut whose argument has no value, in the settings' list."""
        store = os.path.join(self.home, "data", "velmora", "Library", "VoiceShortcuts.json")
        with open(store, "w") as f:
            json.dump({"voiceShortcuts": [{"identifier": "A", "phrase": "Feed the cat",
                                           "intent": {"fileName": "Script 01", "arguments": [{"key": "food"}]}}]}, f)
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "Siri Shortcuts"))
        gui.find(settings, "label", "food", timeout=10)
        self.walk("Siri Shortcuts with an argument without a value", settings)
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")

    def walk_log_settings(self):
        """The log drawer's settings button, a button that acts, and what it opens."""
        subprocess.run([VELMORA, "velmora:///open?scriptName=Script%2001"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.find(self.main, "text", "Script editor")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        lines = gui.poll(lambda: next((n for n in gui.find_all(self.main, "push button") if gui.name(n).endswith("log line")
                                      or gui.name(n).endswith("log lines")), None), 20, "the log button")
        gui.click(self.app, lines)
        more = gui.find(self.main, None, "Log Settings", timeout=10)
        self.assertEqual(gui.role(more), "push button")
        gui.do_action(self.app, more, "click")
        gui.find(more, "check box", "Show Timestamps")
        self.walk("log settings", self.main)

    def test_rows_with_empty_texts_name_their_parts(self):
        self.walk_shortcut_without_value()
        settings = self.walk_share_sheet_inputs()
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the script settings to close")
        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})

    def test_the_log_settings_button_acts(self):
        self.walk_log_settings()
        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})

    # ---------------------------------------------------------------- the gallery

    # Beside GTK's own classes, the gallery's widget classes of our own, as gtkmm names
    # them ("gtkmm__CustomObject_VelmoraGalleryGroup").
    GALLERY_TYPE_NAME = re.compile(gui.TYPE_NAME.pattern + r"|^gtkmm__CustomObject_[A-Za-z_]*$")

    def walk_gallery(self, what, root):
        self.walk(what, root, self.GALLERY_TYPE_NAME)

    def open_gallery(self):
        tab = gui.find(self.main, "page tab", "Gallery")
        tabs = tab.get_parent()
        index = [gui.name(child) for child in gui.children(tabs)].index("Gallery")
        tabs.get_selection_iface().select_child(index)

    def test_the_gallery_names_its_parts(self):
        # The error panel first: the gallery of the test's environment is out of reach.
        self.open_gallery()
        gui.find(self.main, "push button", "Try Again", timeout=20)
        self.walk_gallery("gallery error panel", self.main)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-gallery-error.png")
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

        # Then the gallery that comes with the app: its sections and a script's details.
        self.env.pop("VELMORA_GALLERY_URL", None)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        self.open_gallery()
        for title in ["Featured", "Start Here", "On the Desktop", "Data and Network"]:
            gui.find(self.main, "label", title, timeout=20)
        self.walk_gallery("gallery sections", self.main)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-gallery.png")
        gui.click(self.app, gui.find(self.main, "push button", "Word Count"))
        gui.find(self.main, "push button", "Back")
        gui.find(self.main, "push button", "Share")
        self.walk_gallery("gallery details", self.main)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "accessible-names-gallery-details.png")

        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})


    # ------------------------------------------ menus, sheets, completions, running scripts

    def walk_every_window(self, what):
        """Every window the app shows now, with the menus open in them, walked whole:
        names that are class names or hold a mnemonic's underscore are collected."""
        for window, names in gui.every_window_unreadable_names(self.app).items():
            self.found["%s: %s" % (what, window)] = names

    def test_menus_sheets_and_running_scripts_name_their_parts(self):
        # A screen reader met "GtkPopoverMenu", "GtkPopoverContent" and "GtkStackPage" in
        # every menu, "gtkmm__GtkSpinner" on a running script's tile, "gtkmm__GtkLabel" in
        # the viewer of an export without a name, and one "Add Quick Action" after another.
        # (The completions are walked where the editor's tests show them.)
        grid = gui.find(self.main, "table", "Scripts")
        tile = gui.find(grid, "push button", "Script 01")
        box = tile.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b3c")
        menu = gui.find(self.main, "menu", "Script 01")
        gui.find(menu, "menu item", "Share")
        self.walk_every_window("the tile's menu")
        gui.click(self.app, gui.find(menu, "menu item", "Share"))
        gui.find(self.main, "menu item", "Copy URL Scheme")
        self.walk_every_window("Share")
        Atspi.generate_keyboard_event(0xFF1B, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.absent(self.main, "menu item", "Copy URL Scheme")

        # The quick actions offered, each Add named with its script.
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "Quick Actions"))
        adds = gui.poll(lambda: [gui.name(b) for b in gui.find_all(settings, "push button")
                                 if gui.name(b).startswith("Add Quick Action")], 10, "the scripts' Add buttons")
        self.assertIn("Add Quick Action: Script 01", adds)
        self.assertEqual(len(adds), len(set(adds)), "Add buttons that share a name")
        self.walk_every_window("Quick Actions")
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")

        # The viewer of an export whose name is empty.
        export = os.path.join(self.home, "Unnamed.velmora")
        with open(export, "w") as f:
            json.dump({"name": "", "always_run_in_app": False, "share_sheet_inputs": [],
                       "icon": {"color": "green", "glyph": "rocket"}, "script": "log('shared')\n"}, f)
        subprocess.run([VELMORA, export], env=self.env, check=True, timeout=gui.scaled(20))
        viewer = gui.poll(lambda: next((w for w in gui.windows(self.app)
                                        if gui.showing(w) and gui.find_all(w, "text", "Script source")), None),
                          20, "the export's viewer")
        self.walk_every_window("the viewer of an export without a name")
        gui.click(self.app, gui.find(viewer, "push button", "Close"))
        gui.poll(lambda: not gui.showing(viewer), 10, "the viewer to close")

        subprocess.run([VELMORA, "velmora:///open?scriptName=Script%2001&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Add to Home Screen"))
        gui.find(settings, "menu", "Add to Home Screen")
        self.walk_every_window("Add to Home Screen")
        Atspi.generate_keyboard_event(0xFF1B, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the script settings to close")

        # A running script's tile, in the list.
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.find(self.main, "table", "Scripts")
        subprocess.run([VELMORA, "velmora:///run?scriptName=Slow"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.find(self.main, None, "Running", timeout=20)
        self.walk_every_window("a running script")

        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual(self.found, {})


if __name__ == "__main__":
    unittest.main(verbosity=2)
