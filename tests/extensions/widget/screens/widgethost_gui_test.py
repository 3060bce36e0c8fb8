"""The desktop widget host as a user sets widgets up in it, driven through the
accessibility tree: with no widget it says so and offers "Add Widget…"; the gallery
picks a size and a script (adding waits for a script) and a parameter; the widget shows,
drawn by its script at its size; its menu adds another or removes it; each step is in
Widgets.json at once, and a host started later shows what the file holds. The host's
windows look as the app's do (its font, its theme) and name every part for a screen
reader; the widget's menu reads clearly and its button is round."""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf, Gio, GLib

WIDGET = sys.argv.pop(1)
HOST = "velmora-widget-host"
CLOCK = ("const w = new ListWidget(); w.addText(args.widgetParameter || 'Clock');"
         " Script.setWidget(w)\n")


OBJECT_PATH = "/app/velmora/Velmora/WidgetHost"


def luminance(pixel):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    lighter, darker = sorted((luminance(a), luminance(b)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


class Picture:
    def __init__(self, path):
        self.pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        self.width, self.height = self.pixbuf.get_width(), self.pixbuf.get_height()
        self.pixels, self.stride = self.pixbuf.get_pixels(), self.pixbuf.get_rowstride()
        self.channels = self.pixbuf.get_n_channels()

    def at(self, x, y):
        i = y * self.stride + x * self.channels
        return tuple(self.pixels[i:i + 3])

    def opaque(self, x, y):
        """Whether the pixel is drawn over fully: a popover's picture has its shadow
        around it, partly transparent."""
        return self.channels < 4 or self.pixels[y * self.stride + x * self.channels + 3] == 255

    def brightness(self):
        values = [sum(self.at(x, y)) / 3 for y in range(0, self.height, 3) for x in range(0, self.width, 3)]
        return sum(values) / len(values)

    def text_lines(self):
        """The lines of text across the picture, top to bottom, each as the contrast of
        its strongest ink with the background (the picture's most common colour)."""
        counts = {}
        for y in range(self.height):
            for x in range(self.width):
                if self.opaque(x, y):
                    counts[self.at(x, y)] = counts.get(self.at(x, y), 0) + 1
        background = max(counts, key=counts.get)
        # A row holds ink where some pixel stands out from the background; rows of ink
        # one after another are a line. The popover's edge is no ink.
        rows = [max([contrast(self.at(x, y), background) for x in range(4, self.width - 4)
                     if self.opaque(x, y) and self.opaque(x - 4, y) and self.opaque(x + 4, y)] or [1])
                for y in range(4, self.height - 4)]
        lines, current = [], None
        for y, strongest in enumerate(rows):
            if strongest > 1.3:
                current = max(current or 0, strongest)
            elif current is not None:
                lines.append(current)
                current = None
        return lines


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

    def bus_name(self):
        """The host owns no name on the bus (many may run): its connection is found by
        its process."""
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def call(method, parameters=None):
            return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                 parameters, None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]

        def find():
            for name in call("ListNames"):
                if name.startswith(":"):
                    try:
                        if call("GetConnectionUnixProcessID", GLib.Variant("(s)", (name,))) == self.process.pid:
                            return name
                    except GLib.Error:
                        pass
            return None
        return gui.poll(find, 10, "the host on the bus")

    def snapshot(self, name):
        return Picture(gui.snapshot(self.bus_name(), OBJECT_PATH, name))

    def use_theme(self, theme):
        # Chosen in the app: the app group's settings, which every process follows.
        preferences = os.path.join(self.home, "data", "velmora", "Library", "Preferences")
        os.makedirs(preferences, exist_ok=True)
        stored = {"app.velmora.Velmora.SettingsStore.theme": GLib.Variant("s", theme)}
        with open(os.path.join(preferences, "group.app.velmora.Velmora.gvariant"), "wb") as f:
            f.write(GLib.Variant("a{sv}", stored).get_data_as_bytes().get_data())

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


    def test_the_hosts_windows_look_as_the_apps_and_name_their_parts(self):
        # The host drew in GTK's own face and light whatever the app's theme, and a
        # screen reader met its parts by their classes ("gtkmm__GtkOverlay", "GtkScrollbar",
        # "gtkmm__GtkImage", "GtkPopoverMenu").
        self.use_theme("dark")
        self.launch()
        empty = gui.window(self.app, "Widgets")
        message = gui.find(empty, "label", "No widgets yet. Add one to show what a script builds on your desktop.")
        self.assertTrue(message.get_text_iface().get_default_attributes().get("family-name", "").startswith("Inter"),
                        message.get_text_iface().get_default_attributes())
        self.assertLess(self.snapshot("widgethost-empty-dark.png").brightness(), 90)
        self.assertEqual(gui.unreadable_names(empty), [])

        gui.click(self.app, gui.find(empty, "push button", "Add Widget…"))
        gallery = gui.window(self.app, "Add Widget")
        gui.find(gallery, "push button", "Clock")
        self.assertLess(self.snapshot("widgethost-gallery-dark.png").brightness(), 90)
        self.add_in_gallery("Small", "Clock")
        clock = self.widget_window("Clock")
        gui.poll(lambda: os.path.exists(os.path.join(self.drawn, "0", "entry.png")), 30, "the widget to be drawn")
        gui.click(self.app, gui.clickable(gui.find(clock, None, "Widget Options")))
        gui.find(clock, "menu item", "Remove Widget")
        self.assertEqual(gui.every_window_unreadable_names(self.app), {})

    def test_the_widgets_menu_reads_clearly_and_its_button_is_round(self):
        # "Remove Widget" was drawn so faint it looked disabled, and the button showed a
        # dark square behind its round face.
        gui.write_scripts(self.home, {"Clock": CLOCK})
        os.makedirs(os.path.dirname(self.file), exist_ok=True)
        with open(self.file, "w") as f:
            json.dump([{"family": "small", "script": "Clock"}], f)
        for theme in ("light", "dark"):
            self.use_theme(theme)
            self.launch()
            clock = self.widget_window("Clock")
            gui.poll(lambda: os.path.exists(os.path.join(self.drawn, "0", "entry.png")), 30, "the widget to be drawn")
            options = gui.find(clock, None, "Widget Options")
            # The pointer over the widget shows the button.
            box = options.get_extents(Atspi.CoordType.WINDOW)
            Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height + 20, "abs")
            # Inside the round face, beside its dots.
            on_face = (box.x + box.width // 4, box.y + box.height // 2)
            picture = gui.poll(lambda: (lambda p: p if contrast(p.at(*on_face), p.at(box.x + box.width // 2, box.y + box.height + 20)) > 2
                                        else None)(self.snapshot("widgethost-options-%s.png" % theme)),
                               10, "the options button to show")
            face = picture.at(*on_face)
            behind = picture.at(box.x + box.width // 2, box.y + box.height + 20)
            for corner in ((box.x + 1, box.y + 1), (box.x + box.width - 2, box.y + 1),
                           (box.x + 1, box.y + box.height - 2), (box.x + box.width - 2, box.y + box.height - 2)):
                self.assertLess(contrast(picture.at(*corner), behind), contrast(face, behind) / 2,
                                "%s: the corner %r of the round button is drawn as its face" % (theme, corner))

            gui.click(self.app, gui.clickable(options))
            gui.find(clock, "menu item", "Remove Widget")
            lines = self.snapshot("widgethost-menu-%s.png" % theme).text_lines()
            self.assertEqual(len(lines), 2, "%s: the menu's lines %r" % (theme, lines))
            for item, strongest in zip(("Add Widget…", "Remove Widget"), lines):
                self.assertGreaterEqual(strongest, 4.5, "%s: %s is drawn faint" % (theme, item))
            self.quit()


if __name__ == "__main__":
    unittest.main()
