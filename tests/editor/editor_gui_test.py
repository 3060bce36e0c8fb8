"""The script screen as a user meets it: open a script, type lines (the editor indents
them), accept completions with Tab (a local name and a bridge class's member), run it;
the drawer's log shows the run's lines and the log button their count, and the file
on disk holds the edit. Screenshots of the editor in both looks and of the open drawer."""

import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf, GLib

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
KEY = Atspi.KeySynthType


def press(keysym):
    Atspi.generate_keyboard_event(keysym, None, KEY.PRESSRELEASE | KEY.SYM)


def pixel(png, x, y):
    image = GdkPixbuf.Pixbuf.new_from_file(png)
    x = min(max(int(x), 0), image.get_width() - 1)
    y = min(max(int(y), 0), image.get_height() - 1)
    offset = y * image.get_rowstride() + x * image.get_n_channels()
    return tuple(image.get_pixels()[offset:offset + 3])


def type_lines(*lines):
    # Each piece typed as keys, so the editor's rules see them; "\n" is Return.
    for piece in lines:
        if piece == "\n":
            press(0xff0d)
        else:
            Atspi.generate_keyboard_event(0, piece, KEY.STRING)


def selection(node):
    text = node.get_text_iface()
    if text.get_n_selections() == 0:
        return None
    found = text.get_selection(0)
    return (found.start_offset, found.end_offset)


class ScriptScreen:
    dark = False

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-editor-")
        self.env = gui.fresh_environment(self.home)
        self.scripts = gui.write_scripts(self.home, {"Weather": "log('sunny')\n"})
        if self.dark:
            # The theme setting as the app stores it, in the app group's suite.
            preferences = os.path.join(self.home, "data", "velmora", "Library", "Preferences")
            os.makedirs(preferences)
            value = GLib.Variant("a{sv}", {"app.velmora.Velmora.SettingsStore.theme": GLib.Variant("s", "dark")})
            with open(os.path.join(preferences, "group.app.velmora.Velmora.gvariant"), "wb") as f:
                f.write(value.get_data_as_bytes().get_data())
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        subprocess.run([VELMORA, "velmora:///open?scriptName=Weather"], env=self.env, check=True, timeout=gui.scaled(20))
        self.editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(self.editor).endswith("log('sunny')\n"), 5, "the script's source")
        gui.poll(lambda: self.editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def snapshot(self, name):
        return gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def accept_completion(self, name, snapshot=None):
        # The completion shows in the toolbar while the editor has the keys; Tab takes the first.
        gui.find(self.main, "push button", name, timeout=20)
        if snapshot:
            self.snapshot(snapshot)
        press(0xff09)

    def test_type_complete_run_and_read_the_log(self):
        path = os.path.join(self.scripts, "Weather.js")
        identity = os.stat(path).st_ino
        press(0xff54)  # Down: to the empty line after the script's only line
        type_lines("if (true) {", "\n", "log('in')", "\n", "}", "\n")
        type_lines("let greeting = 'hi'", "\n", "log(gree")
        self.accept_completion("greeting")
        type_lines(")", "\n", "let fm = FileManager.lo")
        self.accept_completion("local", None if self.dark else "editor-completions.png")
        type_lines("\n", "log(typeof fm.readString)")
        expected = ("log('sunny')\nif (true) {\n  log('in')\n}\nlet greeting = 'hi'\nlog(greeting)\n"
                    "let fm = FileManager.local()\nlog(typeof fm.readString)")
        try:
            gui.poll(lambda: gui.text(self.editor) == expected, 10, "the typed and completed lines")
        except gui.GuiError:
            self.fail("the editor shows %r" % gui.text(self.editor))
        self.snapshot("editor-dark.png" if self.dark else "editor-light.png")

        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        # Four lines: the count is the log button's name.
        log_button = gui.find(self.main, "push button", "4 log lines", timeout=20)
        log = gui.find(self.main, "text", "Log")
        gui.poll(lambda: gui.text(log).endswith("sunny\n") is False and "function" in gui.text(log), 10, "the run's lines")
        lines = gui.text(log).split("\n")
        self.assertEqual([line.split(": ", 1)[1] for line in lines], ["sunny", "in", "hi", "function"])
        # A run saves first: the file holds the edit, in place (the script keeps its identity).
        with open(path) as f:
            self.assertTrue(f.read().endswith(expected))
        self.assertEqual(os.stat(path).st_ino, identity)

        # A run without errors leaves the drawer closed; the log button opens it over the editor.
        self.assertLess(log.get_extents(Atspi.CoordType.WINDOW).height, 150)
        gui.click(self.app, log_button)
        gui.poll(lambda: log.get_extents(Atspi.CoordType.WINDOW).height > 150, 10, "the drawer to open")
        png = self.snapshot("editor-drawer-open-dark.png" if self.dark else "editor-drawer-open.png")
        # The open drawer hides the code under it: where neither shows text, the panel is
        # not the editor's background showing through.
        shown = log.get_extents(Atspi.CoordType.WINDOW)
        editor = self.editor.get_extents(Atspi.CoordType.WINDOW)
        self.assertNotEqual(pixel(png, shown.x + shown.width - 30, shown.y + shown.height - 30),
                            pixel(png, editor.x + editor.width - 30, editor.y + 15))

        # Timestamps off: the same lines without their times, at once.
        more = gui.find(self.main, None, "Log Settings")
        gui.click(self.app, gui.clickable(more))
        gui.find(more, None, "Show Timestamps")
        self.assertEqual(gui.named_after_class(more, "image"), [], "the copy button's icon is not read out")
        switch = gui.find(more, "check box", "Show Timestamps")
        gui.do_action(self.app, switch, gui_action_name(switch))
        gui.poll(lambda: gui.text(log) == "sunny\nin\nhi\nfunction", 10, "the lines without timestamps")

def actions(node):
    try:
        action = node.get_action_iface()
        return [action.get_action_name(i) for i in range(action.get_n_actions())] if action else []
    except Exception:
        return []


def gui_action_name(node):
    names = actions(node)
    for candidate in ("toggle", "activate", "click"):
        if candidate in names:
            return candidate
    return names[0]


class LightScriptScreenTest(ScriptScreen, unittest.TestCase):
    def test_an_error_run_tints_the_log_button_and_counts_the_error(self):
        press(0xff54)
        type_lines("logWarning('careful')", "\n", "throw new Error('broken')")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        log = gui.find(self.main, "text", "Log", timeout=20)
        gui.poll(lambda: "broken" in gui.text(log), 10, "the error in the log")
        # The error shows at once: the drawer opens on the log by itself.
        gui.poll(lambda: log.get_extents(Atspi.CoordType.WINDOW).height > 150, 10, "the drawer to open at the error")
        # One line per message: the warning, then the error that ended the run.
        lines = [line for line in gui.text(log).split("\n") if line]
        gui.find(self.main, "push button", "%d log lines" % len(lines), timeout=5)
        self.assertEqual(lines[0].split(": ", 1)[1], "sunny")
        self.assertIn("careful", lines[1])
        self.assertIn("broken", lines[-1])
        # The file holds the script as typed, even though the run failed.
        with open(os.path.join(self.scripts, "Weather.js")) as f:
            self.assertTrue(f.read().endswith("throw new Error('broken')"))



    def test_the_point_and_equals_keys_type_over_the_selection(self):
        # Like the typed character, a coding key's character takes the selection's place.
        path = os.path.join(self.scripts, "Weather.js")
        for key, expected in (("Point", "log('.')\n"), ("Equals sign", "log('=')\n")):
            with self.subTest(key=key):
                source = gui.text(self.editor)
                start = source.index("log('") + len("log('")
                end = source.index("')", start)
                # Selected with the keys: GTK 4.8 answers the accessibility selection calls wrongly.
                press(0xff50)  # Home
                for _ in range(start):
                    press(0xff53)  # Right
                Atspi.generate_keyboard_event(1 << Atspi.ModifierType.SHIFT, None, KEY.LOCKMODIFIERS)
                for _ in range(end - start):
                    press(0xff53)
                Atspi.generate_keyboard_event(1 << Atspi.ModifierType.SHIFT, None, KEY.UNLOCKMODIFIERS)
                gui.poll(lambda: selection(self.editor) == (start, end), 5, "the selection")
                keys = gui.find(self.main, "push button", "Coding Keys")
                gui.click(self.app, gui.clickable(keys))
                gui.click(self.app, gui.find(keys, "push button", key))
                # The keys stay offered until their button is pressed again; meanwhile they have the keyboard.
                gui.click(self.app, gui.clickable(keys))
                gui.absent(keys, "push button", key)
                gui.poll(lambda: gui.text(self.editor).endswith(expected), 5, "the key's character over the selection")
                gui.poll(lambda: gui.file_text(path).endswith(expected), 5, "the edit saved")

    def test_shift_tab_unindents_the_selected_lines(self):
        # Tab indents the lines; Shift+Tab takes that level off again and keeps every character.
        path = os.path.join(self.scripts, "Weather.js")
        press(0xff54)
        type_lines("if (x) {", "\n", "a", "\n", "b")
        gui.poll(lambda: gui.text(self.editor).endswith("if (x) {\n  a\n  b"), 5, "the indented lines")
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.SHIFT, None, KEY.LOCKMODIFIERS)
        press(0xff52)  # Up: the selection takes in both indented lines
        press(0xfe20)  # Shift+Tab
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.SHIFT, None, KEY.UNLOCKMODIFIERS)
        expected = "log('sunny')\nif (x) {\na\nb"
        try:
            gui.poll(lambda: gui.text(self.editor) == expected, 5, "the lines one level less indented")
        except gui.GuiError:
            self.fail("the editor shows %r" % gui.text(self.editor))
        gui.poll(lambda: gui.file_text(path).endswith(expected), 5, "the edit saved")

    def test_control_slash_toggles_the_comment_of_the_line(self):
        path = os.path.join(self.scripts, "Weather.js")
        press(0xff54)
        type_lines("  let a = 1")
        gui.poll(lambda: gui.text(self.editor).endswith("\n  let a = 1"), 5, "the typed line")
        for expected in ("log('sunny')\n//   let a = 1", "log('sunny')\n  let a = 1"):
            Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.LOCKMODIFIERS)
            press(0x2f)  # slash
            Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.UNLOCKMODIFIERS)
            try:
                gui.poll(lambda: gui.text(self.editor) == expected, 5, "the line's comment toggled")
            except gui.GuiError:
                self.fail("the editor shows %r, selected %r" % (gui.text(self.editor), selection(self.editor)))
            gui.poll(lambda: gui.file_text(path).endswith(expected), 5, "the edit saved")

    def test_a_run_from_the_script_screen_runs_in_the_app(self):
        # Scripts tell where they run from their configuration, as they do when run from the list.
        press(0xff54)
        type_lines("log(String(config.runsInApp) + ' ' + config.runsFromHomeScreen)")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        log = gui.find(self.main, "text", "Log", timeout=20)
        gui.find(self.main, "push button", "2 log lines", timeout=20)
        lines = gui.text(log).split("\n")
        self.assertEqual([line.split(": ", 1)[1] for line in lines], ["sunny", "true false"])

    def test_a_line_of_megabytes_shows_its_beginning_and_leaves_the_screen_usable(self):
        press(0xff54)
        type_lines("log('x'.repeat(5000000))")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        # The whole line would keep the window from drawing for minutes.
        gui.find(self.main, "push button", "2 log lines", timeout=30)
        log = gui.find(self.main, "text", "Log")
        last = gui.text(log).split("\n")[-1].split(": ", 1)[1]
        self.assertEqual(last, "x" * 20000 + " … (4980000 more characters)")

    def test_a_rename_in_the_settings_retitles_the_screen_and_the_edits_follow_the_file(self):
        press(0xff54)
        type_lines("log('renamed')")
        gui.click(self.app, gui.find(self.main, "push button", "Script Settings"))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Name"))
        alert = gui.window(self.app, "Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Forecast")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        renamed = os.path.join(self.scripts, "Forecast.js")
        gui.poll(lambda: os.path.exists(renamed), 10, "Forecast.js")
        # The screen's title is the script's name.
        gui.find(self.main, "label", "Forecast")
        self.assertFalse(gui.find_all(self.main, "label", "Weather"))
        gui.poll(lambda: not gui.showing(alert), 10, "the rename alert to close")
        press(0xff1b)  # Escape closes the settings
        gui.poll(lambda: not gui.showing(settings), 10, "the settings to close")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.poll(lambda: not gui.find_all(self.main, "text", "Script editor"), 10, "the script screen to close")
        with open(renamed) as f:
            self.assertTrue(f.read().endswith("log('sunny')\nlog('renamed')"))
        self.assertFalse(os.path.exists(os.path.join(self.scripts, "Weather.js")))

    def test_escape_closes_the_screen_and_keeps_what_was_typed(self):
        press(0xff54)
        type_lines("log('kept')")
        press(0xff1b)  # Escape, at once: no pause for the saving that follows typing
        gui.find(self.main, "label", "Weather")  # the scripts list again
        gui.poll(lambda: not gui.find_all(self.main, "text", "Script editor"), 10, "the script screen to close")
        with open(os.path.join(self.scripts, "Weather.js")) as f:
            self.assertTrue(f.read().endswith("log('sunny')\nlog('kept')"))

    def test_an_app_told_to_end_keeps_what_was_just_typed(self):
        press(0xff54)
        type_lines("log('last')")
        gui.poll(lambda: gui.text(self.editor).endswith("log('last')"), 5, "the typed line")
        # At once, well inside the pause in typing that would have saved it.
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        with open(os.path.join(self.scripts, "Weather.js")) as f:
            self.assertTrue(f.read().endswith("log('sunny')\nlog('last')"))


    def test_completions_show_at_the_cursor_with_their_parameters(self):
        press(0xff54)
        type_lines("function greet(name, times) {}", "\n", "gre")
        # The popup at the cursor is the editor's own child; the toolbar's row shows the same name.
        parameters = gui.find(self.editor, "label", "(name, times)", timeout=20)
        gui.find(self.editor, "label", "greet")
        gui.find(self.main, "push button", "greet")
        press(0xff0d)  # Return takes the chosen completion, not a new line
        expected = "log('sunny')\nfunction greet(name, times) {}\ngreet(name, times)"
        try:
            gui.poll(lambda: gui.text(self.editor) == expected, 10, "the completion from the list")
        except gui.GuiError:
            self.fail("the editor shows %r" % gui.text(self.editor))
        gui.poll(lambda: not gui.find_all(self.editor, "label", "(name, times)"), 10, "the list to close")
        del parameters
        # Escape closes the list and leaves the screen open.
        press(0xff57)  # End: off the selected parameter
        type_lines("\n", "gre")
        gui.find(self.editor, "label", "(name, times)", timeout=20)
        press(0xff1b)
        gui.poll(lambda: not gui.find_all(self.editor, "label", "(name, times)"), 10, "the list to close")
        self.assertEqual(gui.text(self.editor), expected + "\ngre")
        self.assertTrue(gui.find_all(self.main, "text", "Script editor"), "the script screen closed with the list")

    def test_the_last_lines_scroll_clear_of_the_toolbar_and_code_keeps_off_the_edges(self):
        lines = "".join("log(%d)\n" % i for i in range(80)) + "let long = '" + "y" * 400 + "'"
        gui.write_scripts(self.home, {"Long": lines})
        subprocess.run([VELMORA, "velmora:///open?scriptName=Long"], env=self.env, check=True, timeout=gui.scaled(20))
        editor = gui.poll(lambda: [t for t in gui.find_all(self.main, "text", "Script editor")
                                   if gui.text(t).startswith("log(0)")], 10, "the long script")[0]
        gui.poll(lambda: editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")
        text = editor.get_text_iface()
        box = editor.get_extents(Atspi.CoordType.WINDOW)
        first = text.get_character_extents(0, Atspi.CoordType.WINDOW)
        # The code does not touch the window's edge, and a 16 px font is not 16 points (21 px).
        self.assertGreaterEqual(first.x - box.x, 8)
        self.assertLessEqual(first.height, 20)
        run = gui.find(self.main, "push button", "Run").get_extents(Atspi.CoordType.WINDOW)
        # Ctrl+End: the cursor's line, the last one, shows above the floating toolbar.
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.LOCKMODIFIERS)
        press(0xff57)
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.UNLOCKMODIFIERS)
        last = text.get_character_count() - 1

        def last_line_bottom():
            extents = text.get_character_extents(last, Atspi.CoordType.WINDOW)
            return extents.y + extents.height
        try:
            gui.poll(lambda: last_line_bottom() <= run.y, 5, "the last line above the toolbar")
        except gui.GuiError:
            self.fail("the last line ends at %d, the toolbar's Run button starts at %d" % (last_line_bottom(), run.y))
        # The long line scrolls sideways: a horizontal scroll bar spans the editor below the toolbar.
        bars = [b.get_extents(Atspi.CoordType.WINDOW) for b in gui.find_all(self.main, "scroll bar")]
        self.assertTrue(any(b.width > box.width // 2 and b.height < b.width and b.y >= run.y + run.height for b in bars),
                        [(b.x, b.y, b.width, b.height) for b in bars])
        self.snapshot("editor-last-lines.png")


class DarkScriptScreenTest(ScriptScreen, unittest.TestCase):
    dark = True


# Registered as several test entries that each run a share of the tests.
load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main(verbosity=2)
