"""The desktop widget host as a user sets widgets up in it, driven through the
accessibility tree: with no widget it says so and offers "Add Widget…"; the gallery
picks a size and a script (adding waits for a script) and a parameter; the widget shows,
drawn by its script at its size; its menu adds another or removes it; each step is in
Widgets.json at once, and a host started later shows what the file holds."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

WIDGET = sys.argv.pop(1)
HOST = "velmora-widget-host"
CLOCK = ("const w = new ListWidget(); w.addText(args.widgetParameter || 'Clock');"
         " Script.setWidget(w)\n")


def drawn_in_points(path):
    """The size of a drawn entry in points: it is drawn at twice the points' pixels."""
    with open(path, "rb") as f:
        header = f.read(24)
    width, height = struct.unpack(">II", header[16:24])
    return width / 2, height / 2


class WidgetHostTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-widgethost-")
        self.env = gui.fresh_environment(self.home)
        gui.write_scripts(self.home, {"Clock": CLOCK, "Notes": CLOCK})
        self.file = os.path.join(self.home, "data", "velmora", "Library", "Widgets.json")
        self.drawn = os.path.join(self.home, "cache", "velmora", "widgets")
        self.process = None

    def tearDown(self):
        self.quit()
        shutil.rmtree(self.home, ignore_errors=True)

    def launch(self):
        self.process = subprocess.Popen([WIDGET], env=self.env)
        self.app = gui.application(HOST)

    def quit(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))
        self.process = None

    def configured(self):
        try:
            with open(self.file) as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None

    def widget_window(self, script):
        return gui.window(self.app, script, timeout=20)

    def menu(self, window, item):
        gui.click(self.app, gui.clickable(gui.find(window, None, "Widget Options")))
        gui.click(self.app, gui.find(window, "menu item", item))

    def add_in_gallery(self, size, script, parameter=""):
        gallery = gui.window(self.app, "Add Widget")
        add = gui.find(gallery, "push button", "Add Widget")
        self.assertFalse(gui.states(add).contains(Atspi.StateType.SENSITIVE), "adding waits for a script")
        gui.click(self.app, gui.find(gallery, "push button", size))
        gui.click(self.app, gui.find(gallery, "push button", script))
        gui.poll(lambda: gui.states(add).contains(Atspi.StateType.SENSITIVE), 10, "Add Widget to be enabled")
        if parameter:
            gui.set_text(self.app, gui.find(gallery, "text", "Parameter"), parameter)
        gui.click(self.app, add)

    def test_a_widget_is_added_drawn_and_removed_and_the_file_follows(self):
        self.launch()
        empty = gui.window(self.app, "Widgets")
        gui.find(empty, "label", "No widgets yet. Add one to show what a script builds on your desktop.")
        self.assertIsNone(self.configured())

        gui.click(self.app, gui.find(empty, "push button", "Add Widget…"))
        self.add_in_gallery("Medium", "Clock", "hello")
        gui.poll(lambda: self.configured() == [{"family": "medium", "script": "Clock", "parameter": "hello"}],
                 10, "the widget in Widgets.json")
        clock = self.widget_window("Clock")
        # Drawn by its script at the medium size, and the empty window gone.
        entry = os.path.join(self.drawn, "0", "entry.png")
        gui.poll(lambda: os.path.exists(entry), 30, "the widget to be drawn")
        self.assertEqual(drawn_in_points(entry), (329, 155))
        shutil.copy(entry, os.path.join(gui.png_folder(), "widgethost-medium.png"))
        gui.poll(lambda: not [w for w in gui.windows(self.app) if gui.name(w) == "Widgets" and gui.showing(w)],
                 10, "the empty window to go")

        # The widget's menu adds another; cancelling the gallery changes nothing.
        self.menu(clock, "Add Widget…")
        gallery = gui.window(self.app, "Add Widget")
        gui.click(self.app, gui.find(gallery, "push button", "Cancel"))
        gui.poll(lambda: not [w for w in gui.windows(self.app) if gui.name(w) == "Add Widget" and gui.showing(w)],
                 10, "the gallery to close")
        self.menu(clock, "Add Widget…")
        self.add_in_gallery("Small", "Notes")
        gui.poll(lambda: self.configured() == [{"family": "medium", "script": "Clock", "parameter": "hello"},
                                               {"family": "small", "script": "Notes"}],
                 10, "the second widget in Widgets.json")
        notes = self.widget_window("Notes")
        second = os.path.join(self.drawn, "1", "entry.png")
        gui.poll(lambda: os.path.exists(second), 30, "the second widget to be drawn")
        self.assertEqual(drawn_in_points(second), (155, 155))

        # Removing the first keeps the second, in the file and on the desktop.
        self.menu(clock, "Remove Widget")
        gui.poll(lambda: self.configured() == [{"family": "small", "script": "Notes"}], 10, "Clock to leave the file")
        gui.poll(lambda: not [w for w in gui.windows(self.app) if gui.name(w) == "Clock" and gui.showing(w)],
                 10, "the Clock widget to go")

        # A host started later shows what the file holds.
        self.quit()
        self.launch()
        notes = self.widget_window("Notes")
        self.menu(notes, "Remove Widget")
        gui.poll(lambda: self.configured() == [], 10, "the file to be empty")
        # With the last widget gone the host stays, with its place to add one.
        gui.find(gui.window(self.app, "Widgets"), "push button", "Add Widget…")
        self.assertIsNone(self.process.poll())
        self.assertFalse(gui.named_after_class(gui.window(self.app, "Widgets")))

    def test_a_list_that_does_not_read_is_told_of_and_kept_aside_not_written_over(self):
        # Two widgets followed by text the host cannot read: it showed "No widgets yet",
        # and the next Add Widget wrote the list back with the new widget alone.
        damaged = '[{"family":"small","script":"Clock"},{"family":"large","script":"Notes"}] and more'
        os.makedirs(os.path.dirname(self.file), exist_ok=True)
        with open(self.file, "w") as f:
            f.write(damaged)
        self.launch()
        alert = gui.window(self.app, "Could Not Read the Widgets", timeout=20)
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn(self.file + " could not be read: it holds no list of widgets.", message)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 10, "the alert to close")
        with open(self.file) as f:
            self.assertEqual(f.read(), damaged, "read, not written over")

        empty = gui.window(self.app, "Widgets")
        gui.click(self.app, gui.find(empty, "push button", "Add Widget…"))
        self.add_in_gallery("Small", "Notes")
        gui.poll(lambda: self.configured() == [{"family": "small", "script": "Notes"}], 10, "the new widget in Widgets.json")
        with open(self.file + ".unreadable") as f:
            self.assertEqual(f.read(), damaged)
        # The host says where the list went, once.
        kept = gui.window(self.app, "Could Not Read the Widgets", timeout=20)
        message = " ".join(gui.name(label) for label in gui.find_all(kept, "label"))
        self.assertIn(self.file + ".unreadable", message)
        gui.click(self.app, gui.find(kept, "push button", "OK"))
        gui.poll(lambda: not gui.showing(kept), 10, "the alert to close")

    def test_a_script_whose_file_name_is_no_text_is_added_and_found_again(self):
        # Adding it ended the host (a window title that is no UTF-8), and Widgets.json
        # held the name as shown, which found no script at the next start.
        ran = os.path.join(self.home, "ran.txt")
        source = "FileManager.local().writeString(%s, Script.name())\n" % json.dumps(ran) + CLOCK
        scripts = os.path.join(os.fsencode(self.home), b"data", b"velmora", b"Documents")
        with open(os.path.join(scripts, b"bad\xff\xfe name.js"), "w") as f:
            f.write(source)
        shown = "bad\ufffd\ufffd name"
        self.launch()
        gui.click(self.app, gui.find(gui.window(self.app, "Widgets"), "push button", "Add Widget…"))
        self.add_in_gallery("Small", shown)
        stored = [{"family": "small", "script": shown, "scriptBytes": "bad%FF%FE name"}]
        gui.poll(lambda: self.configured() == stored, 10, "the widget in Widgets.json")
        self.widget_window(shown)
        gui.poll(lambda: os.path.exists(ran), 30, "the widget's script to run")
        self.assertEqual(gui.file_text(ran), shown)

        # A host started later finds the script by the name it stored.
        os.remove(ran)
        self.quit()
        self.launch()
        self.widget_window(shown)
        gui.poll(lambda: os.path.exists(ran), 30, "the widget's script to run again")
        self.assertIsNone(self.process.poll())

    def test_a_widget_that_cannot_be_removed_from_the_file_stays_and_says_why(self):
        # On a full disk the window went as if removed, Widgets.json kept the widget, and
        # it came back at the next start; only standard error said why.
        fill = gui.small_file_system(self, os.path.join(self.home, "data"))
        gui.write_scripts(self.home, {"Clock": CLOCK})
        os.makedirs(os.path.dirname(self.file), exist_ok=True)
        with open(self.file, "w") as f:
            json.dump([{"family": "small", "script": "Clock"}], f)
        self.launch()
        clock = self.widget_window("Clock")
        fill()
        self.menu(clock, "Remove Widget")
        alert = gui.window(self.app, "Could Not Remove the Widget")
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn("The widget stays, because the list of widgets could not be written", message)
        self.assertIn("No space left on device", message)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        # The widget shows what the file keeps.
        self.assertTrue(gui.showing(clock))
        self.assertEqual(self.configured(), [{"family": "small", "script": "Clock"}])
        self.assertIsNone(self.process.poll())

    def test_a_widget_shows_the_placeholder_until_its_script_has_drawn_it(self):
        gui.write_scripts(self.home, {"Slow": "await new Promise(done => Timer.schedule(4000, false, done))\n" + CLOCK})
        os.makedirs(os.path.dirname(self.file), exist_ok=True)
        with open(self.file, "w") as f:
            json.dump([{"family": "small", "script": "Slow"}], f)
        self.launch()
        window = self.widget_window("Slow")
        picture = gui.find(window, "image", "Slow")
        entry = os.path.join(self.drawn, "0", "entry.png")
        # While the script runs, the picture is the placeholder and says why.
        self.assertFalse(os.path.exists(entry))
        self.assertEqual(picture.get_description(), "Waiting for its script")
        gui.poll(lambda: os.path.exists(entry), 30, "the widget to be drawn")
        gui.poll(lambda: picture.get_description() == "", 10, "the placeholder to give way to the widget")

    def test_the_gallery_without_scripts_says_so_and_adds_nothing(self):
        shutil.rmtree(os.path.join(self.home, "data", "velmora", "Documents"))
        os.makedirs(os.path.join(self.home, "data", "velmora", "Documents"))
        self.launch()
        gui.click(self.app, gui.find(gui.window(self.app, "Widgets"), "push button", "Add Widget…"))
        gallery = gui.window(self.app, "Add Widget")
        gui.find(gallery, "label", "There are no scripts yet. Write one in Velmora first.")
        add = gui.find(gallery, "push button", "Add Widget")
        self.assertFalse(gui.states(add).contains(Atspi.StateType.SENSITIVE))
        self.assertFalse(gui.named_after_class(gallery))
        gui.click(self.app, gui.find(gallery, "push button", "Cancel"))
        self.assertIsNone(self.configured())


if __name__ == "__main__":
    unittest.main()
