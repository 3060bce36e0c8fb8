"""The editor settings and the theme and app icon style pickers as a user meets them,
driven through the accessibility tree: dark chosen in the theme picker turns an open
editor dark; line numbers turned on show in the open editor's gutter; tabs chosen show
in the preview; a font picked through the family picker gets the checkmark and shows in
the editor settings and the editor; an app icon style rewrites the launcher entry."""

import os
import subprocess
import sys
import tempfile
import unittest

import gi
import velmora_atspi as gui
from gi.repository import Atspi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"


def pixel_count(path, predicate):
    """How many pixels of the PNG satisfy predicate(r, g, b)."""
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    data = image.get_pixels()
    stride, channels = image.get_rowstride(), image.get_n_channels()
    count = 0
    for y in range(image.get_height()):
        row = y * stride
        for x in range(image.get_width()):
            i = row + x * channels
            if predicate(data[i], data[i + 1], data[i + 2]):
                count += 1
    return count


def exactly(rgb):
    return lambda r, g, b: (r, g, b) == rgb


class EditorSettingsTest(unittest.TestCase):
    sources = {"Weather": "log('sunny')\n" + "".join("let line%d = %d\n" % (i, i) for i in range(20))}

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-editorsettings-")
        self.env = gui.fresh_environment(self.home)
        gui.write_scripts(self.home, self.sources)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def open_editor(self):
        subprocess.run([VELMORA, "velmora:///open?scriptName=Weather"], env=self.env, check=True, timeout=gui.scaled(20))
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith(self.sources["Weather"]), 5, "the script's source")
        return editor

    def open_settings(self, which, title):
        gui.activate_action(BUS_NAME, OBJECT_PATH, "show-settings-screen", "'%s'" % which)
        return gui.window(self.app, title)

    def close(self, window):
        """Escape closes a presented window, as a user would close it."""
        gui.poll(lambda: window.get_state_set().contains(Atspi.StateType.ACTIVE), 5, "the window to take the keys")
        Atspi.generate_keyboard_event(0xff1b, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.poll(lambda: not gui.showing(window), 5, "the window to close")

    @staticmethod
    def checked(row):
        return row.get_state_set().contains(Atspi.StateType.SELECTED)

    @staticmethod
    def pressed(segment):
        return segment.get_state_set().contains(Atspi.StateType.PRESSED)

    def snapshot(self, name):
        return gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def test_dark_chosen_in_the_theme_picker_turns_an_open_editor_dark(self):
        self.open_editor()
        black = exactly((0, 0, 0))
        light_blacks = pixel_count(self.snapshot("editorsettings-editor-light.png"), black)

        picker = self.open_settings("theme", "Theme")
        system, dark = gui.find(picker, "list item", "System"), gui.find(picker, "list item", "Dark")
        self.assertTrue(self.checked(system))
        self.assertFalse(self.checked(dark))
        gui.click_row(self.app, dark)
        gui.poll(lambda: self.checked(dark) and not self.checked(system), 5, "the checkmark at Dark")
        self.snapshot("editorsettings-theme-picker-dark.png")
        self.close(picker)

        # The editor's background is black in the dark look: a large part of the window.
        gui.poll(lambda: pixel_count(self.snapshot("editorsettings-editor-dark.png"), black) > light_blacks + 200 * 200,
                 10, "the editor drawn dark")

    def test_line_numbers_turned_on_show_in_the_open_editors_gutter(self):
        self.open_editor()
        # The line numbers' own grey, which nothing else in the window is drawn in.
        numbers = exactly((0x8a, 0x8a, 0x8e))
        before = pixel_count(self.snapshot("editorsettings-editor-no-line-numbers.png"), numbers)

        settings = self.open_settings("editor", "Editor")
        switch = gui.find(settings, "check box", "Show Line Numbers")
        self.assertFalse(switch.get_state_set().contains(Atspi.StateType.CHECKED))
        gui.do_action(self.app, switch, "toggle")
        gui.poll(lambda: switch.get_state_set().contains(Atspi.StateType.CHECKED), 5, "the switch on")
        self.snapshot("editorsettings-editor-settings.png")
        self.close(settings)

        # A number beside each of the script's 22 lines.
        gui.poll(lambda: pixel_count(self.snapshot("editorsettings-editor-line-numbers.png"), numbers) > before + 200,
                 10, "line numbers in the editor")

    def test_a_switch_whose_setting_cannot_be_written_goes_back_and_says_why(self):
        # With the data folder on a full disk the switch showed on, nothing was written,
        # nobody was told, and after a relaunch it was off again.
        self.tearDown()
        fill = gui.small_file_system(self, os.path.join(self.home, "data"))
        gui.write_scripts(self.home, self.sources)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        fill()

        settings = self.open_settings("editor", "Editor")
        switch = gui.find(settings, "check box", "Show Line Numbers")
        gui.do_action(self.app, switch, "toggle")
        alert = gui.window(self.app, "Could Not Save the Setting")
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn("The setting stays as it was, because it could not be written", message)
        self.assertIn("No space left on device", message)
        # The switch shows what is stored.
        self.assertFalse(switch.get_state_set().contains(Atspi.StateType.CHECKED))
        self.snapshot("editorsettings-not-saved.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        self.assertFalse(switch.get_state_set().contains(Atspi.StateType.CHECKED))

        # What the screen showed is what a relaunch finds.
        self.tearDown()
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        settings = self.open_settings("editor", "Editor")
        switch = gui.find(settings, "check box", "Show Line Numbers")
        self.assertFalse(switch.get_state_set().contains(Atspi.StateType.CHECKED))

    def test_every_other_setting_that_cannot_be_written_goes_back_and_says_why(self):
        # On a full disk Tabs showed as chosen, Larger did nothing, and neither said a word.
        self.tearDown()
        fill = gui.small_file_system(self, os.path.join(self.home, "data"))
        gui.write_scripts(self.home, self.sources)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        fill()

        settings = self.open_settings("editor", "Editor")
        preview = gui.find(gui.find(settings, "list item", "Preview"), "text")
        two_spaces = "\n  let favNum = 42\n  log(favNum)\n"
        gui.poll(lambda: two_spaces in gui.text(preview), 5, "two spaces in the preview")

        def not_saved(change, name):
            change()
            alert = gui.window(self.app, "Could Not Save the Setting")
            message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
            self.assertIn("No space left on device", message, name)
            self.snapshot("editorsettings-not-saved-%s.png" % name)
            gui.click(self.app, gui.find(alert, "push button", "OK"))
            gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

        spaces, tabs = gui.find(settings, "push button", "Spaces"), gui.find(settings, "push button", "Tabs")
        width_2, width_4 = gui.find(settings, "push button", "2"), gui.find(settings, "push button", "4")
        for chosen, kept, name in ((tabs, spaces, "tabs"), (width_4, width_2, "width")):
            not_saved(lambda: gui.click(self.app, chosen), name)
            # The control shows what is stored, and so does the preview.
            gui.poll(lambda: self.pressed(kept) and not self.pressed(chosen), 5, "the stored segment chosen again")
            self.assertIn(two_spaces, gui.text(preview))

        not_saved(lambda: gui.click(self.app, gui.find(settings, "push button", "Larger")), "font-size")
        gui.find(settings, "label", "16 pt")

        gui.click_row(self.app, gui.find(settings, "list item", "Font"))
        gui.click_row(self.app, gui.find(settings, "list item", "JetBrains Mono"))
        extra_bold = gui.find(settings, "list item", "JetBrains Mono Extra Bold")
        not_saved(lambda: gui.click_row(self.app, extra_bold), "font")
        self.assertFalse(self.checked(extra_bold))
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.absent(settings, "list item", "JetBrains Mono Extra Bold")
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.find(gui.find(settings, "list item", "Font"), "label", "Menlo Regular")

        # What the screen showed is what a relaunch finds.
        self.tearDown()
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        settings = self.open_settings("editor", "Editor")
        preview = gui.find(gui.find(settings, "list item", "Preview"), "text")
        gui.poll(lambda: two_spaces in gui.text(preview), 5, "two spaces in the preview")
        self.assertTrue(self.pressed(gui.find(settings, "push button", "Spaces")))
        gui.find(settings, "label", "16 pt")
        gui.find(gui.find(settings, "list item", "Font"), "label", "Menlo Regular")

    def test_tabs_show_in_the_preview_and_the_font_size_steps_within_its_bounds(self):
        settings = self.open_settings("editor", "Editor")
        preview = gui.find(gui.find(settings, "list item", "Preview"), "text")
        gui.poll(lambda: "\n  let favNum = 42\n  log(favNum)\n" in gui.text(preview), 5, "two spaces in the preview")
        gui.click(self.app, gui.find(settings, "push button", "Tabs"))
        gui.poll(lambda: "\n\tlet favNum = 42\n\tlog(favNum)\n" in gui.text(preview), 5, "tabs in the preview")
        gui.click(self.app, gui.find(settings, "push button", "Spaces"))
        gui.click(self.app, gui.find(settings, "push button", "4"))
        gui.poll(lambda: "\n    let favNum = 42\n    log(favNum)\n" in gui.text(preview), 5, "four spaces in the preview")

        gui.find(settings, "label", "16 pt")
        larger = gui.find(settings, "push button", "Larger")
        for size in range(17, 23):
            gui.click(self.app, larger)
            gui.find(settings, "label", "%d pt" % size)
        # At 22 the button gives up: the size stays in its bounds.
        gui.poll(lambda: not larger.get_state_set().contains(Atspi.StateType.SENSITIVE), 5, "Larger off at 22")
        self.assertTrue(gui.find(settings, "push button", "Smaller").get_state_set().contains(Atspi.StateType.SENSITIVE))

    def test_a_font_picked_through_the_family_picker_shows_in_the_settings_and_the_editor(self):
        self.open_editor()
        dark_ink = lambda r, g, b: r + g + b < 200
        before = pixel_count(self.snapshot("editorsettings-editor-menlo.png"), dark_ink)

        settings = self.open_settings("editor", "Editor")
        font_row = gui.find(settings, "list item", "Font")
        gui.find(font_row, "label", "Menlo Regular")
        gui.click_row(self.app, font_row)
        names = ["System", "Menlo", "Anka/Coder", "Fira Code", "JetBrains Mono"]
        gui.poll(lambda: [gui.name(r) for r in gui.find_all(settings, "list item") if gui.name(r) in names] == names,
                 5, "the five families in order")
        gui.click_row(self.app, gui.find(settings, "list item", "JetBrains Mono"))

        extra_bold = gui.find(settings, "list item", "JetBrains Mono Extra Bold")
        regular = gui.find(settings, "list item", "JetBrains Mono Regular")
        self.assertFalse(self.checked(extra_bold))
        gui.click_row(self.app, extra_bold)
        gui.poll(lambda: self.checked(extra_bold) and not self.checked(regular), 5, "the checkmark at Extra Bold")
        self.snapshot("editorsettings-font-picker.png")
        # Back twice, each once the screen under it is shown: the editor settings show the
        # new font's name.
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.absent(settings, "list item", "JetBrains Mono Extra Bold")
        gui.find(settings, "list item", "JetBrains Mono")
        gui.click(self.app, gui.find(settings, "push button", "Back"))
        gui.find(gui.find(settings, "list item", "Font"), "label", "JetBrains Mono Extra Bold")
        self.close(settings)

        # Heavier strokes in the open editor.
        gui.poll(lambda: pixel_count(self.snapshot("editorsettings-editor-jetbrains.png"), dark_ink) > before * 1.2,
                 10, "the editor in the heavier font")

    def test_an_app_icon_style_rewrites_the_launcher_entry_and_blue_gives_it_back(self):
        entry = os.path.join(self.home, "data", "applications", "app.velmora.Velmora.desktop")
        self.assertFalse(os.path.exists(entry))
        picker = self.open_settings("app-icon-style", "App Icon")
        blue, rainbow = gui.find(picker, "list item", "Blue"), gui.find(picker, "list item", "Rainbow")
        self.assertTrue(self.checked(blue))
        # Run from the build tree, the primary icon shows beside its title as the others do.
        png = self.snapshot("editorsettings-app-icons.png")
        row, title = blue.get_extents(Atspi.CoordType.WINDOW), gui.find(blue, "label", "Blue").get_extents(Atspi.CoordType.WINDOW)
        image = GdkPixbuf.Pixbuf.new_from_file(png)
        data, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
        blue_pixels = 0
        for y in range(row.y, row.y + row.height):
            for x in range(row.x, title.x):
                r, g, b = data[y * stride + x * channels:y * stride + x * channels + 3]
                blue_pixels += b > 120 and b > r + 60
        self.assertGreater(blue_pixels, 100, "the Blue row shows no icon")
        gui.click_row(self.app, rainbow)
        gui.poll(lambda: self.checked(rainbow) and not self.checked(blue), 5, "the checkmark at Rainbow")

        def icon():
            if not os.path.exists(entry):
                return None
            with open(entry) as f:
                return [line.strip() for line in f if line.startswith("Icon=")]
        gui.poll(lambda: icon() == ["Icon=app.velmora.Velmora.AppIcon-Rainbow"], 5, "the entry's rainbow icon")
        self.snapshot("editorsettings-app-icon-style.png")
        gui.click_row(self.app, blue)
        gui.poll(lambda: icon() is None, 5, "the user's copy of the entry gone")


load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main()
