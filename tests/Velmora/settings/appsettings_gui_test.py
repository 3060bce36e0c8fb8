"""The app settings as a user meets them, driven through the accessibility tree: opened
from the script list's gear and with Ctrl+, (and not while a script runs), About and the
licences read, a quick action chosen and seen in the launcher entry and run by
`velmora --quick-action=0`, taken away again, and a file bookmarked through GTK's file
chooser, named, and removed from its row's menu, for good."""

import configparser
import os
import random
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
CONTROL, COMMA, RETURN = 37, 59, 0xFF0D


class AppSettingsTest(unittest.TestCase):
    sources = {"Plants": "let fm = FileManager.local()\n"
                         "fm.writeString(fm.joinPath(fm.documentsDirectory(), 'ran.txt'), 'watered')\n",
               "Cat": "log('fed the cat')\n",
               "Colors": "let fm = FileManager.local()\n"
                         "let seen = Color.dynamic(Color.white(), Color.black()).hex + ' ' + Device.isUsingDarkAppearance()\n"
                         "fm.writeString(fm.joinPath(fm.documentsDirectory(), 'appearance.txt'), seen)\n",
               "Slow": "await new Promise(done => Timer.schedule(2000, false, done))\n"}

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-appsettings-")
        self.env = gui.fresh_environment(self.home)
        self.scripts = gui.write_scripts(self.home, self.sources)
        self.desktop_file = os.path.join(self.home, "data", "applications", "app.velmora.Velmora.desktop")
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def open_settings(self):
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        return gui.window(self.app, "Settings")

    def close(self, settings):
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")

    def row(self, settings, title):
        return gui.find(settings, "push button", title)

    def item(self, settings, list_name, title):
        """The row `title` of the list `list_name` as shown now: the lists are built anew
        after each change, and the old ones may linger in the tree for a moment."""
        return gui.poll(lambda: next((n for lst in gui.find_all(settings, "list", list_name)
                                      for n in gui.find_all(lst, "list item", title)), None), 10,
                        "%r in %r" % (title, list_name))

    def offered(self, settings):
        """The scripts offered as quick actions, as listed now."""
        return [gui.name(n) for lst in gui.find_all(settings, "list", "Scripts") for n in gui.find_all(lst, "list item")]

    def quick_actions(self):
        """The launcher entry's actions: (name, exec) in order, or none without the file."""
        if not os.path.exists(self.desktop_file):
            return []
        entry = configparser.ConfigParser(interpolation=None, strict=False)
        entry.optionxform = str
        entry.read(self.desktop_file)
        names = [a for a in entry["Desktop Entry"].get("Actions", "").split(";") if a]
        return [(entry["Desktop Action " + a]["Name"], entry["Desktop Action " + a]["Exec"]) for a in names]

    def test_a_damaged_cloud_value_store_is_kept_aside_and_told_of(self):
        # Random bytes in the synced values: turning Sync Script Order on kept the file
        # aside and recorded a notice that no screen ever showed.
        self.tearDown()
        cloud = os.path.join(self.home, "data", "velmora", "Cloud")
        os.makedirs(os.path.join(cloud, "Documents"), exist_ok=True)
        store = os.path.join(cloud, "KeyValueStore.json")
        damaged = random.Random(9).randbytes(3000)
        with open(store, "wb") as f:
            f.write(damaged)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        settings = self.open_settings()
        gui.do_action(self.app, gui.find(settings, "check box", "Sync Script Order"), "toggle")
        alert = gui.window(self.app, "Could Not Read the Synced Values", timeout=30)
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn(store + " could not be read", message)
        self.assertIn(store + ".unreadable", message)
        with open(store + ".unreadable", "rb") as f:
            self.assertEqual(f.read(), damaged)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "appsettings-cloud-values-kept-aside.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def test_the_gear_and_ctrl_comma_open_the_settings_with_about_and_licenses(self):
        settings = self.open_settings()
        # Every screen that exists in this build has its row.
        for title in ("Documentation", "Siri Shortcuts", "Quick Actions", "File Bookmarks", "Tip Jar",
                      "Online Documentation", "Community Forum", "What's New", "About", "Privacy Policy", "Licenses"):
            self.row(settings, title)
        # The rows of the other features' screens open them in the settings window.
        for title, role, name in (("Notifications", "label", "No Notifications"), ("Theme", "list item", "Dark"),
                                  ("App Icon", "list item", "Rainbow"), ("Editor", "check box", "Show Line Numbers")):
            gui.click(self.app, self.row(settings, title))
            gui.find(settings, role, name)
            self.close(settings)
            settings = self.open_settings()
        # With no mail program here, the support row shows the address to write to and
        # cannot be pressed.
        gui.find(settings, "label", "Contact Support")
        gui.find(settings, "label", "support@velmora.app")
        gui.absent(settings, "push button", "Contact Support", timeout=1)
        gui.find(settings, "check box", "Sync Script Order")
        # Sections stand 12 apart or more, also where neither a header nor a footer comes
        # between them, and the rows that are not buttons start where the others do.
        box = lambda role, name: gui.find(settings, role, name).get_extents(Atspi.CoordType.WINDOW)
        tip_jar, contact = box("list", "Tip Jar"), box("list", "Contact Support")
        self.assertGreaterEqual(contact.y - (tip_jar.y + tip_jar.height), 12)
        self.assertEqual(box("label", "Contact Support").x, box("label", "Online Documentation").x)
        self.assertEqual(box("label", "Sync Script Order").x, box("label", "Editor").x)
        self.assertEqual([n for n in gui.named_after_class(settings) if not n.startswith(("GtkScrollbar", "GtkRange"))], [])
        gui.snapshot(BUS_NAME, OBJECT_PATH, "appsettings-settings.png")

        gui.click(self.app, self.row(settings, "About"))
        def about_texts():
            labels = [gui.name(n) for n in gui.find_all(settings, "label")]
            name_line = next((l for l in labels if l.startswith("Velmora ") and "(" not in l), None)
            footer = next((l for l in labels if name_line and l.startswith(name_line + " (")), None)
            return (name_line, footer) if footer else None
        # The name and version, and the footer repeating them with the build in brackets.
        name_line, footer = gui.poll(about_texts, 10, "the name line and the footer")
        self.assertIn("Velmora developers", footer)
        gui.snapshot(BUS_NAME, OBJECT_PATH, "appsettings-about.png")
        # Only what is on screen is in the tree: the rows under About are not, and come
        # back with Back while About's texts go. (GTK 4.8 tells "showing" of windows
        # only, so the tree itself must hold no covered screen.)
        gui.absent(settings, "push button", "Licenses", timeout=2)
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.absent(settings, "label", name_line)
        self.row(settings, "Licenses")
        gui.absent(settings, "push button", "Back", timeout=2)

        gui.click(self.app, self.row(settings, "Licenses"))
        for section, names in (("Code Libraries", ["GtkSourceView", "Tern", "GdkPixbuf", "libsoup", "sf-symbols-typescript"]),
                               ("Fonts", ["Fira Code", "JetBrains Mono", "DejaVu", "Font Awesome Free", "Tabler Icons", "Inter"]),
                               ("Sounds", ["freedesktop sound theme"])):
            group = gui.find(settings, "list", section)
            self.assertEqual([gui.name(n) for n in gui.find_all(group, "list item")], names)
            for item in gui.find_all(group, "list item"):
                gui.find(item, "push button", "View License")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "appsettings-licenses.png")
        self.close(settings)

        # Ctrl+, opens them as the gear does. Without a window manager the keyboard
        # follows the pointer: rest it on the main window.
        e = self.main.get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height - 10, "abs")
        Atspi.generate_keyboard_event(CONTROL, None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(COMMA, None, Atspi.KeySynthType.PRESSRELEASE)
        Atspi.generate_keyboard_event(CONTROL, None, Atspi.KeySynthType.RELEASE)
        settings = gui.window(self.app, "Settings")
        self.close(settings)

    def test_scripts_see_the_appearance_of_the_theme_chosen(self):
        # A dynamic colour resolves for the appearance the windows draw in, and Device
        # reports the same; with no desktop portal here, System is light.
        seen = os.path.join(self.scripts, "appearance.txt")
        for theme, expected in (("Dark", "000000 true"), ("Light", "FFFFFF false"), ("Dark", "000000 true"),
                                ("System", "FFFFFF false")):
            settings = self.open_settings()
            gui.click(self.app, self.row(settings, "Theme"))
            gui.click_row(self.app, gui.find(settings, "list item", theme))
            self.close(settings)
            if os.path.exists(seen):
                os.remove(seen)
            gui.click(self.app, gui.find(gui.find(self.main, "table", "Scripts"), "push button", "Colors"))
            # The file may be there a moment before its text is.
            gui.poll(lambda: os.path.exists(seen) and gui.file_text(seen), 15, "Colors to run")
            self.assertEqual(gui.file_text(seen), expected, theme)

    def test_contact_support_hands_the_desktops_mail_program_a_mail_to_velmora_support(self):
        # The desktop's mail program, as the app finds it on PATH: a stand-in that records
        # what it was handed. The app is started again to find it.
        self.tearDown()
        bin_dir = os.path.join(self.home, "bin")
        os.makedirs(bin_dir)
        record = os.path.join(self.home, "xdg-email.args")
        program = os.path.join(bin_dir, "xdg-email")
        with open(program, "w") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\n" % record)
        os.chmod(program, 0o755)
        self.env["PATH"] = bin_dir + os.pathsep + self.env.get("PATH", "")
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        settings = self.open_settings()
        # With a mail program the row is a button and shows no address.
        gui.click(self.app, self.row(settings, "Contact Support"))
        gui.absent(settings, "label", "support@velmora.app", timeout=1)
        gui.poll(lambda: os.path.exists(record), 10, "the mail program to be started")
        gui.poll(lambda: gui.file_text(record).endswith("\n"), 10, "the mail program's arguments")
        self.assertEqual(gui.file_text(record).splitlines(),
                         ["--utf8", "mailto:Velmora%20Support%20%3Csupport@velmora.app%3E"])
        self.assertTrue(gui.showing(settings), "the settings stay open")

    def test_the_privacy_policy_opens_in_the_apps_browser(self):
        # The page's host is sent to a closed port on loopback: the test reaches for no network.
        self.tearDown()
        self.env.update({"http_proxy": "http://127.0.0.1:9", "https_proxy": "http://127.0.0.1:9",
                         "no_proxy": "", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1",
                         "WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        settings = self.open_settings()
        gui.click(self.app, self.row(settings, "Privacy Policy"))
        # A window of the app's own browser over the settings, as the licences' pages open.
        browser = gui.poll(lambda: next((w for w in gui.windows(self.app)
                                         if gui.showing(w) and w not in (self.main, settings)), None),
                           20, "the app's browser")
        gui.click(self.app, gui.find(browser, "push button", "Close"))
        gui.poll(lambda: not gui.showing(browser), 10, "the browser to close")
        self.assertTrue(gui.showing(settings), "the settings stay open")

    def test_nothing_opens_while_a_script_runs(self):
        grid = gui.find(self.main, "table", "Scripts")
        gui.click(self.app, gui.find(grid, "push button", "Slow"))
        # While it runs its tile has no edit button.
        gui.absent(grid, "push button", "Edit Slow")
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        gui.find(grid, "push button", "Edit Slow", timeout=15)
        self.assertFalse([w for w in gui.windows(self.app) if gui.name(w) == "Settings" and gui.showing(w)])
        # Once it has ended the gear opens them.
        self.close(self.open_settings())

    def test_a_quick_action_chosen_is_in_the_launcher_entry_and_runs_its_script(self):
        settings = self.open_settings()
        gui.click(self.app, self.row(settings, "Quick Actions"))
        plants = self.item(settings, "Scripts", "Plants")
        offered = self.offered(settings)
        self.assertIn("Cat", offered)
        gui.click(self.app, gui.find(plants, "push button", "Add Quick Action: Plants"))
        gui.poll(lambda: [n for n, _ in self.quick_actions()] == ["Plants"], 10, "Plants among the quick actions")
        self.assertTrue(self.quick_actions()[0][1].endswith("--quick-action=0"), self.quick_actions())
        # It is listed among the quick actions now, and Cat is still offered.
        gui.find(self.item(settings, "Quick Actions", "Plants"), "push button", "Remove Quick Action")
        gui.poll(lambda: "Plants" not in self.offered(settings), 10, "Plants no longer offered")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "appsettings-quick-actions.png")

        # The second comes after it; Move Up puts it first in the entry too.
        gui.click(self.app, gui.find(self.item(settings, "Scripts", "Cat"), "push button", "Add Quick Action: Cat"))
        gui.poll(lambda: [n for n, _ in self.quick_actions()] == ["Plants", "Cat"], 10, "Cat after Plants")
        gui.click(self.app, gui.find(self.item(settings, "Quick Actions", "Cat"), "push button", "Move Up"))
        gui.poll(lambda: [n for n, _ in self.quick_actions()] == ["Cat", "Plants"], 10, "Cat moved first")

        # `velmora --quick-action=1` runs what the entry's second action names.
        ran = os.path.join(self.scripts, "ran.txt")
        self.close(settings)
        subprocess.run([VELMORA, "--quick-action=1"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.poll(lambda: os.path.exists(ran), 15, "Plants to run")

        settings = self.open_settings()
        gui.click(self.app, self.row(settings, "Quick Actions"))
        for title in ("Cat", "Plants"):
            item = self.item(settings, "Quick Actions", title)
            gui.click(self.app, gui.find(item, "push button", "Remove Quick Action"))
            gui.poll(lambda: title in self.offered(settings), 10, title + " offered again")
        gui.poll(lambda: self.quick_actions() == [], 10, "no quick actions left")
        # Both back in their places among the scripts.
        gui.poll(lambda: self.offered(settings) == offered, 10, "the scripts in their order")

    def test_a_file_bookmarked_in_the_chooser_is_listed_until_removed(self):
        picked = os.path.join(self.home, "notes.txt")
        with open(picked, "w") as f:
            f.write("notes")
        settings = self.open_settings()
        gui.click(self.app, self.row(settings, "File Bookmarks"))
        gui.find(settings, "label", "No Bookmarks")
        gui.click(self.app, gui.find(settings, "push button", "Add Bookmark"))
        gui.click(self.app, gui.find(settings, "menu item", "File"))

        # Dialogs report no "showing" state: found by name among the app's windows.
        chooser = gui.poll(lambda: next((w for w in gui.children(self.app) if gui.name(w) == "File"), None), 10,
                           "the file chooser")
        # Typing "/" opens the chooser's location field; the rest of the path goes into it
        # once it is there, and Return opens the file.
        Atspi.generate_keyboard_event(0, "/", Atspi.KeySynthType.STRING)
        location = gui.poll(lambda: next((t for t in gui.find_all(chooser, "text") if gui.text(t) == "/"), None), 10,
                            "the location field")
        Atspi.generate_keyboard_event(0, picked[1:], Atspi.KeySynthType.STRING)
        gui.poll(lambda: gui.text(location) == picked, 10, "the typed path")
        Atspi.generate_keyboard_event(RETURN, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)

        alert = gui.window(self.app, "Name Bookmark")
        field = gui.find(alert, "text")
        gui.poll(lambda: gui.text(field) == "notes.txt", 10, "the suggested name")
        gui.set_text(self.app, field, "Notes")
        gui.click(self.app, gui.find(alert, "push button", "Save"))
        row = gui.find(settings, "list item", "Notes")
        gui.find(row, "label", "notes.txt")
        gui.find(settings, "label", "App")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "appsettings-bookmarks.png")

        # Removed from its menu: gone from the list, and from the store (a fresh screen
        # reads it again).
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
        e = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height // 2, "b3c")
        gui.click(self.app, gui.find(settings, "menu item", "Remove"))
        gui.find(settings, "label", "No Bookmarks")
        gui.absent(settings, "list item", "Notes")
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.click(self.app, self.row(settings, "File Bookmarks"))
        gui.find(settings, "label", "No Bookmarks")


load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main()
