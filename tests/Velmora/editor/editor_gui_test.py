"""The script screen as a user meets it: open a script, type lines (the editor indents
them), accept completions with Tab (a local name and a bridge class's member), run it;
the drawer's log shows the run's lines and the log button their count, and the file
on disk holds the edit. Screenshots of the editor in both looks and of the open drawer."""

import os
import signal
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


def ink(png, left, top, right, bottom):
    """How much darker than its lightest pixel the rectangle is drawn, added up: the ink
of the text on it."""
    image = GdkPixbuf.Pixbuf.new_from_file(png)
    pixels, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    values = []
    for y in range(max(int(top), 0), min(int(bottom), image.get_height())):
        for x in range(max(int(left), 0), min(int(right), image.get_width())):
            offset = y * stride + x * channels
            values.append(sum(pixels[offset:offset + 3]))
    return sum(max(values) - value for value in values)


def type_lines(*lines):
    # Each piece typed as keys, so the editor's rules see them; "\n" is Return.
    for piece in lines:
        if piece == "\n":
            press(0xff0d)
        else:
            Atspi.generate_keyboard_event(0, piece, KEY.STRING)


def drag(start, end, follows, while_held=None, steps=16):
    """A real drag with the first button, as a user makes it: every window sits at
+0+0 without a window manager, so window coordinates are screen ones. The pointer
stays over `end`, nudged as a hand does, until `follows()` holds."""
    Atspi.generate_mouse_event(int(start[0]), int(start[1]), "b1p")
    try:
        for i in range(1, steps + 1):
            Atspi.generate_mouse_event(int(start[0] + (end[0] - start[0]) * i / steps),
                                       int(start[1] + (end[1] - start[1]) * i / steps), "abs")
        nudge = [0]

        def arrived():
            # The app takes in motion a frame at a time: a fresh one keeps it coming.
            nudge[0] = 1 - nudge[0]
            Atspi.generate_mouse_event(int(end[0]) + nudge[0], int(end[1]), "abs")
            return follows()
        gui.poll(arrived, 10, "the drawer to follow the pointer")
        if while_held:
            while_held()
    finally:
        Atspi.generate_mouse_event(int(end[0]), int(end[1]), "b1r")


def stored_setting(home, key):
    """A value of the app group's suite, as the app stored it; None when absent."""
    path = os.path.join(home, "data", "velmora", "Library", "Preferences", "group.app.velmora.Velmora.gvariant")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        suite = GLib.Variant.new_from_bytes(GLib.VariantType("a{sv}"), GLib.Bytes.new(f.read()), False)
    value = suite.lookup_value("app.velmora.Velmora.SettingsStore." + key, None)
    return value.unpack() if value is not None else None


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
        # A GTK critical is a fault of the screen: it ends the app, and the test fails.
        self.env["G_DEBUG"] = "fatal-criticals"
        self.scripts = gui.write_scripts(self.home, {"Weather": "log('sunny')\n"})
        self.open_script({})

    def open_script(self, settings):
        """Starts the app with the settings given (and the look of the class), and opens
the script; the editor has the keys."""
        stored = {"app.velmora.Velmora.SettingsStore." + key: value for key, value in settings.items()}
        if self.dark:
            stored["app.velmora.Velmora.SettingsStore.theme"] = GLib.Variant("s", "dark")
        if stored:
            # The settings as the app stores them, in the app group's suite.
            preferences = os.path.join(self.home, "data", "velmora", "Library", "Preferences")
            os.makedirs(preferences, exist_ok=True)
            with open(os.path.join(preferences, "group.app.velmora.Velmora.gvariant"), "wb") as f:
                f.write(GLib.Variant("a{sv}", stored).get_data_as_bytes().get_data())
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        subprocess.run([VELMORA, "velmora:///open?scriptName=Weather"], env=self.env, check=True, timeout=gui.scaled(20))
        self.editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(self.editor).endswith("log('sunny')\n"), 5, "the script's source")
        gui.poll(lambda: self.editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")

    def tearDown(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        # Ended by the signal to end (having saved and quit on it), not by a critical.
        self.assertIn(self.process.returncode, (0, -signal.SIGTERM), "the app's exit")

    def snapshot(self, name):
        return gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def open_log(self, lines):
        """Opens the drawer by its log button, named after the number of lines the run
wrote; the log is read out only while the drawer shows it."""
        gui.click(self.app, gui.find(self.main, "push button", "%d log lines" % lines, timeout=20))
        log = gui.find(self.main, "text", "Log", timeout=10)
        gui.poll(lambda: log.get_extents(Atspi.CoordType.WINDOW).height > 150, 10, "the drawer to open")
        return log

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
        # Four lines: the count is the log button's name. The collapsed drawer's log is
        # out of sight, and out of a screen reader's reach.
        gui.find(self.main, "push button", "4 log lines", timeout=20)
        self.assertFalse(gui.find_all(self.main, "text", "Log"), "the collapsed log is read out")
        # The log button opens the drawer over the editor.
        log = self.open_log(4)
        gui.poll(lambda: "function" in gui.text(log), 10, "the run's lines")
        # The same size setting gives the log's text the editor's size (px both, not pt).
        log_line = log.get_text_iface().get_character_extents(0, Atspi.CoordType.WINDOW).height
        code_line = self.editor.get_text_iface().get_character_extents(0, Atspi.CoordType.WINDOW).height
        self.assertLessEqual(abs(log_line - code_line), 2, "log %d px, editor %d px" % (log_line, code_line))
        lines = gui.text(log).split("\n")
        self.assertEqual([line.split(": ", 1)[1] for line in lines], ["sunny", "in", "hi", "function"])
        # A run saves first: the file holds the edit, in place (the script keeps its identity).
        with open(path) as f:
            self.assertTrue(f.read().endswith(expected))
        self.assertEqual(os.stat(path).st_ino, identity)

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

        # Share Log closes the settings and hands the log's text to the share sheet, where
        # it can be copied, saved or opened with another program.
        share = gui.find(more, "list item", "Share Log")

        def focused_share():
            # Tab, as a keyboard user would, until the row has the focus (GTK 4.8 offers no
            # action on list rows, and a pointer misses inside a popover here).
            press(0xff09)
            return gui.states(share).contains(Atspi.StateType.FOCUSED) or None
        gui.poll(focused_share, 10, "the Share Log row to take the focus")
        press(0xff0d)
        sheet = gui.window(self.app, "Share")
        gui.poll(lambda: next((l for l in gui.find_all(sheet, "label") if gui.name(l).startswith("sunny\nin")), None), 10,
                 "the log's text in the sheet")
        gui.find(sheet, "push button", "Copy")
        gui.click(self.app, gui.find(sheet, "push button", "Close"))
        gui.poll(lambda: not gui.showing(sheet), 5, "the share sheet to close")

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
        # The error shows at once: the drawer opens on the log by itself. One line per
        # message: the script's line, the warning, then the error that ended the run.
        gui.find(self.main, "push button", "3 log lines", timeout=20)
        log = gui.find(self.main, "text", "Log", timeout=10)
        gui.poll(lambda: log.get_extents(Atspi.CoordType.WINDOW).height > 150, 10, "the drawer to open at the error")
        gui.poll(lambda: "broken" in gui.text(log), 10, "the error in the log")
        lines = [line for line in gui.text(log).split("\n") if line]
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[0].split(": ", 1)[1], "sunny")
        self.assertIn("careful", lines[1])
        self.assertIn("broken", lines[-1])
        # The file holds the script as typed, even though the run failed.
        with open(os.path.join(self.scripts, "Weather.js")) as f:
            self.assertTrue(f.read().endswith("throw new Error('broken')"))



    def test_the_run_contexts_warnings_keep_the_scripts_order(self):
        # A deprecated member (of a bridge, of the console) and a bridge's warning are told
        # while the script runs; the script's own lines come a moment later. The log keeps
        # the script's order.
        gui.write_scripts(self.home, {"Order": "log('first'); args.length; log('second');\n"
                                               "console.logError('b'); log('c');\n"
                                               "FileManager.local().readString('/nonexistent/velmora/x.txt'); log('third')"})
        subprocess.run([VELMORA, "velmora:///open?scriptName=Order"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.poll(lambda: [t for t in gui.find_all(self.main, "text", "Script editor") if gui.text(t).startswith("log('first')")],
                 10, "the script")
        gui.click(self.app, gui.find(self.main, "push button", "Run", timeout=10))
        # The logged error opens the drawer on the log by itself.
        gui.find(self.main, "push button", "8 log lines", timeout=20)
        log = gui.find(self.main, "text", "Log", timeout=10)
        gui.poll(lambda: log.get_extents(Atspi.CoordType.WINDOW).height > 150, 10, "the drawer to open at the error")
        gui.poll(lambda: len(gui.text(log).split("\n")) == 8, 10, "every line")
        lines = [line.split(": ", 1)[1] for line in gui.text(log).split("\n")]
        self.assertEqual(lines[0], "first")
        self.assertTrue(lines[1].startswith("args.length was deprecated"), lines)
        self.assertEqual(lines[2:6], ["second", "console.logError was deprecated in version 1.3. Use console.error(message) instead.",
                                      "b", "c"])
        self.assertIn("x.txt", lines[6])
        self.assertEqual(lines[7], "third")

    def test_a_script_that_cannot_be_opened_offers_nothing_to_run(self):
        # Not text: the screen says it could not open the script and keeps its editor empty.
        with open(os.path.join(self.scripts, "Broken.js"), "wb") as f:
            f.write(b"log('\xff\xfe')\n")
        subprocess.run([VELMORA, "velmora:///open?scriptName=Broken"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.find(self.main, "label", "Could Not Open Script", timeout=10)
        for name in ("Run", "Script Settings"):
            buttons = [b for b in gui.find_all(self.main, "push button", name)
                       if b.get_extents(Atspi.CoordType.WINDOW).width > 0]
            self.assertTrue(buttons, name)
            for button in buttons:
                self.assertFalse(button.get_state_set().contains(Atspi.StateType.SENSITIVE), name + " is offered")
        # Ctrl+R runs nothing either: no log lines come.
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.LOCKMODIFIERS)
        press(0x72)  # r
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.UNLOCKMODIFIERS)
        counted = lambda: [b for b in gui.find_all(self.main, "push button")
                           if gui.name(b).endswith(" log lines") and not gui.name(b).startswith("0 ")]
        self.assertRaises(gui.GuiError, gui.poll, counted, 2, "a run's log lines")
        # Nothing was saved over the file the screen could not read.
        with open(os.path.join(self.scripts, "Broken.js"), "rb") as f:
            self.assertTrue(f.read().endswith(b"log('\xff\xfe')\n"))

    def test_a_rename_by_another_program_retitles_the_screen_and_the_edits_follow(self):
        os.rename(os.path.join(self.scripts, "Weather.js"), os.path.join(self.scripts, "Forecast.js"))
        name = gui.find(self.main, "push button", "Forecast", timeout=10)
        self.assertFalse(gui.find_all(self.main, "push button", "Weather"))
        press(0xff54)
        type_lines("log('moved')")
        moved = os.path.join(self.scripts, "Forecast.js")
        gui.poll(lambda: gui.file_text(moved).endswith("log('sunny')\nlog('moved')"), 10, "the edit in the moved file")
        self.assertFalse(os.path.exists(os.path.join(self.scripts, "Weather.js")))
        # The name renames the script the screen has open, found by its file's identity.
        gui.click(self.app, name)
        alert = gui.window(self.app, "Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Outlook")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "Outlook.js")), 10, "Outlook.js")
        gui.find(self.main, "push button", "Outlook", timeout=10)

    def test_the_current_line_is_marked_in_the_gutter_only_while_editing(self):
        def places():
            text = self.editor.get_text_iface()
            box = self.editor.get_extents(Atspi.CoordType.WINDOW)
            first = text.get_character_extents(0, Atspi.CoordType.WINDOW)  # the cursor's line
            return (box, first, first.y + first.height // 2, first.y + first.height * 4)
        # Without line numbers (as a new user has it) there is no gutter, and no mark.
        box, at_the_edge, cursor_line, plain_line = places()
        gutter_x = box.x + 3  # in the gutter, left of the numbers
        code_x = box.x + box.width - 40  # right of the code, clear of the scroll bar
        png = self.snapshot("editor-current-line-no-numbers.png")
        self.assertEqual(pixel(png, gutter_x, cursor_line), pixel(png, gutter_x, plain_line), "a mark without numbers")
        self.assertEqual(pixel(png, code_x, cursor_line), pixel(png, code_x, plain_line), "a band without numbers")

        # With them, the gutter holds the mark beside the cursor's line while the user edits.
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        self.open_script({"showLineNumbers": GLib.Variant("b", True)})
        box, first, cursor_line, plain_line = places()
        self.assertGreater(first.x, at_the_edge.x + 20, "no gutter before the code")
        gutter_x = first.x - 12 - 30  # left in the gutter, which ends the code's margin (12) before the code
        # The first line's number, right-aligned in the gutter just left of the code.
        number_cell = (box.x + 1, first.y, first.x - 1, first.y + first.height)
        png = self.snapshot("editor-current-line.png")
        self.assertNotEqual(pixel(png, gutter_x, cursor_line), pixel(png, gutter_x, plain_line), "no mark while editing")
        self.assertEqual(pixel(png, code_x, cursor_line), pixel(png, code_x, plain_line), "a band across the code")
        bold_ink = ink(png, *number_cell)
        # The coding keys take the keyboard: the editor is not being edited, and shows no mark.
        keys = gui.find(self.main, "push button", "Coding Keys")
        gui.click(self.app, gui.clickable(keys))
        gui.poll(lambda: not self.editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to lose the keys")
        png = self.snapshot("editor-current-line-unfocused.png")
        self.assertEqual(pixel(png, gutter_x, cursor_line), pixel(png, gutter_x, plain_line), "a mark without editing")
        # The number is drawn in bold only while it is marked.
        self.assertGreater(bold_ink, ink(png, *number_cell) * 1.2, "the marked line's number is not bold")
        gui.click(self.app, gui.clickable(keys))

    def test_the_drawer_moves_to_a_column_and_opens_there_next_time(self):
        extents = lambda node: node.get_extents(Atspi.CoordType.WINDOW)
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        log = self.open_log(1)
        window = extents(self.main)
        run = gui.find(self.main, "push button", "Run")

        def move_to(x, y, area, while_held=None):
            title = extents(gui.find(self.main, "label", "Console"))
            # Lifted, the small drawer hangs from the pointer: its Run button is within
            # half its width of it.
            follows = lambda: abs(extents(run).x + extents(run).width // 2 - x) < 375 // 2
            drag((title.x + title.width // 2, title.y + title.height // 2), (x, y), follows, while_held)
            gui.poll(lambda: stored_setting(self.home, "preferredScriptDrawerArea") == area, 10, "the area " + area + " stored")

        # Over the left third the drawer lifts, the left column lights up and the editor
        # makes room for it before the drop.
        def over_the_left_column():
            gui.poll(lambda: extents(self.editor).x - window.x >= 400, 10, "the editor to make room on the left")
            self.snapshot("editor-drawer-moving.png")
        move_to(window.x + window.width // 6, window.y + window.height // 2, "left", over_the_left_column)
        # A column at full height on the left, 375 wide; the editor keeps a 15 px gap to it.
        gui.poll(lambda: extents(log).x - window.x < 40 and extents(log).height > window.height // 2, 10, "the left column")
        self.assertLess(extents(run).x + extents(run).width, extents(self.editor).x)
        self.assertEqual(extents(self.editor).x - window.x, 15 + 375 + 15)
        self.snapshot("editor-drawer-left.png")

        move_to(window.x + window.width * 5 // 6, window.y + window.height // 2, "right")
        gui.poll(lambda: extents(run).x > extents(self.editor).x + extents(self.editor).width, 10, "the right column")
        editor = extents(self.editor)
        self.assertEqual(editor.x, window.x)
        self.assertEqual(window.x + window.width - (editor.x + editor.width), 15 + 375 + 15)
        self.snapshot("editor-drawer-right.png")

        # The next script screen opens with the drawer where the user left it.
        press(0xff1b)
        gui.poll(lambda: not gui.find_all(self.main, "text", "Script editor"), 10, "the script screen to close")
        subprocess.run([VELMORA, "velmora:///open?scriptName=Weather"], env=self.env, check=True, timeout=gui.scaled(20))
        self.editor = gui.find(self.main, "text", "Script editor", timeout=10)
        run = gui.find(self.main, "push button", "Run")
        gui.poll(lambda: extents(run).x > extents(self.editor).x + extents(self.editor).width, 10, "the right column again")
        log = gui.find(self.main, "text", "Log")  # a column always shows its log

        # Dropped over the middle it is the bottom drawer again, under an editor as wide as the view.
        move_to(window.x + window.width // 2, window.y + window.height // 2, "bottom")
        gui.poll(lambda: extents(self.editor).width == window.width, 10, "the editor across the view")
        self.snapshot("editor-drawer-bottom.png")

    def test_the_drawer_follows_the_pointer_and_a_still_release_settles_by_its_height(self):
        extents = lambda node: node.get_extents(Atspi.CoordType.WINDOW)
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        self.open_log(1)
        title = gui.find(self.main, "label", "Console")
        window = extents(self.main)
        column = window.x + window.width // 2 + 60  # beside the handle

        def top_edge():
            # The drawer's top edge in the picture: up from its title over its own colour.
            png = self.snapshot("editor-drawer-dragged.png")
            y = extents(title).y + 2
            fill = pixel(png, column, y)
            while y > 0 and pixel(png, column, y - 1) == fill:
                y -= 1
            return y

        gui.poll(lambda: top_edge() == top_edge(), 10, "the drawer at rest")
        expanded = top_edge()
        self.assertGreater(expanded - window.y, 200, "room above the expanded drawer")
        grip = (window.x + window.width // 2 - 100, extents(title).y + extents(title).height // 2)

        def drag_by(dy):
            start = top_edge()
            target = start + dy
            Atspi.generate_mouse_event(grip[0], grip[1], "b1p")
            try:
                for i in range(1, 17):
                    Atspi.generate_mouse_event(grip[0], int(grip[1] + dy * i / 16), "abs")
                # The pointer stops: the drawer comes along under it without another event.
                try:
                    gui.poll(lambda: abs(top_edge() - target) <= 2, 10, "the drawer under the pointer")
                except gui.GuiError:
                    self.fail("dragged by %d, the drawer moved by %d" % (dy, top_edge() - start))
                # Held still: the hand trembles sideways only, and the pointer keeps reporting.
                for i in range(20):
                    Atspi.generate_mouse_event(grip[0] + i % 2, grip[1] + dy, "abs")
                    GLib.usleep(10000)
            finally:
                Atspi.generate_mouse_event(grip[0], grip[1] + dy, "b1r")

        # Up by 100 from expanded: the top edge stays under the pointer all the way, and
        # let go without speed between expanded and full height it goes back to expanded.
        drag_by(-100)
        gui.poll(lambda: top_edge() == expanded, 10, "the drawer back at its expanded height")
        # Down by 150, between collapsed and expanded: it collapses, the log fades away.
        drag_by(100)
        gui.absent(self.main, "label", "Console")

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
        log = self.open_log(2)
        lines = gui.text(log).split("\n")
        self.assertEqual([line.split(": ", 1)[1] for line in lines], ["sunny", "true false"])

    def test_a_line_of_megabytes_shows_its_beginning_and_leaves_the_screen_usable(self):
        press(0xff54)
        type_lines("log('x'.repeat(5000000))")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        # The whole line would keep the window from drawing for minutes.
        gui.find(self.main, "push button", "2 log lines", timeout=30)
        log = self.open_log(2)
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
        # Read out as shown: no class names, no mnemonic's underscore ("_Details Details").
        self.assertEqual(gui.unreadable_names(self.main), [])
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

    def test_escape_dismisses_the_suggestions_before_it_closes_the_screen(self):
        press(0xff54)
        type_lines("Keychain.")
        gui.find(self.main, "push button", "contains", timeout=20)
        press(0xff1b)
        # The suggestions are gone, in the toolbar as at the cursor; the screen stays.
        gui.poll(lambda: not gui.find_all(self.main, "push button", "contains"), 10, "the suggestions to go")
        self.assertFalse(gui.find_all(self.editor, "label", "contains"))
        self.assertTrue(gui.find_all(self.main, "text", "Script editor"), "the script screen closed with its suggestions")
        # With none on show, Escape closes the screen.
        press(0xff1b)
        gui.poll(lambda: not gui.find_all(self.main, "text", "Script editor"), 10, "the script screen to close")

    def test_completions_go_on_after_the_documentation_window_was_open(self):
        # With the documentation opened from the screen and closed again, typing went on
        # in the editor but no suggestion came, until the screen was closed and reopened.
        press(0xff54)
        type_lines("Keychain.")
        gui.find(self.main, "push button", "contains", timeout=20)
        press(0xff1b)  # the suggestions go; the screen stays
        gui.poll(lambda: not gui.find_all(self.main, "push button", "contains"), 10, "the suggestions to go")
        gui.click(self.app, gui.find(self.main, "push button", "Documentation"))
        docs = gui.window(self.app, "Documentation")
        gui.click(self.app, gui.find(docs, "push button", "Close"))
        gui.poll(lambda: not gui.showing(docs), 10, "the documentation to close")
        type_lines("\n", "Font.bold")
        gui.find(self.main, "push button", "boldSystemFont", timeout=20)
        gui.poll(lambda: gui.text(self.editor).endswith("Keychain.\nFont.bold"), 10, "the typed text")

    def test_a_handler_property_is_completed_as_a_function_to_write(self):
        press(0xff54)
        type_lines("let row = new UITableRow()", "\n", "row.onSel")
        gui.click(self.app, gui.find(self.main, "push button", "onSelect", timeout=20))
        expected = "log('sunny')\nlet row = new UITableRow()\nrow.onSelect = (index: number) => {\n  \n}"
        try:
            gui.poll(lambda: gui.text(self.editor) == expected, 10, "the handler written out")
        except gui.GuiError:
            self.fail("the editor shows %r" % gui.text(self.editor))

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

    def test_the_last_line_ends_above_the_drawer_when_the_view_glides_to_it(self):
        # On a desktop with animations on, as most are, the view glides to the cursor over
        # several frames; the line it ended on sat under the drawer, caret and all.
        self.tearDown()
        with open(os.path.join(self.home, "config", "gtk-4.0", "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=true\n")
        self.scripts = gui.write_scripts(self.home, {"Sixty": "".join("log(%d)\n" % i for i in range(1, 60)) + "log(60)"})
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        subprocess.run([VELMORA, "velmora:///open?scriptName=Sixty"], env=self.env, check=True, timeout=gui.scaled(20))
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith("log(60)"), 5, "the script's source")
        gui.poll(lambda: editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")
        run = gui.find(self.main, "push button", "Run").get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.LOCKMODIFIERS)
        press(0xff57)
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, KEY.UNLOCKMODIFIERS)
        text = editor.get_text_iface()
        last = text.get_character_count() - 1
        first_of_line = last - len("log(60)") + 1

        def drawer_top(png):
            # Up from the toolbar, beside the handle, over the drawer's own colour.
            x = run.x - 60
            fill = pixel(png, x, run.y - 2)
            y = run.y - 2
            while y > 0 and pixel(png, x, y - 1) == fill:
                y -= 1
            return y - 1  # its border

        def the_last_line_clear():
            start = text.get_character_extents(first_of_line, Atspi.CoordType.WINDOW)
            end = text.get_character_extents(last, Atspi.CoordType.WINDOW)
            png = self.snapshot("editor-last-line-glided.png")
            box = (start.x, start.y, end.x + end.width, end.y + end.height)
            top = drawer_top(png)
            return (box[3] <= top and ink(png, *box) > 0), box, top

        try:
            gui.poll(lambda: the_last_line_clear()[0], 10, "the last line above the drawer")
        except gui.GuiError:
            _, box, top = the_last_line_clear()
            self.fail("the last line is drawn from %d to %d, the drawer starts at %d" % (box[1], box[3], top))



class DarkScriptScreenTest(ScriptScreen, unittest.TestCase):
    dark = True


class SystemThemeOnADarkDesktop:
    """The app's theme left on System on a desktop in its dark style: the editor and its
log draw dark, as with the app's own Dark theme."""
    open_script, tearDown, snapshot, open_log = (ScriptScreen.open_script, ScriptScreen.tearDown, ScriptScreen.snapshot,
                                                 ScriptScreen.open_log)
    dark = False

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-editor-")
        self.env = gui.fresh_environment(self.home)
        self.env["G_DEBUG"] = "fatal-criticals"
        self.make_desktop_dark()
        self.scripts = gui.write_scripts(self.home, {"Weather": "log('sunny')\n"})
        self.open_script({})

    @staticmethod
    def brightness(colour):
        return sum(colour) // 3

    def test_the_editor_and_the_log_draw_dark(self):
        editor = self.editor.get_extents(Atspi.CoordType.WINDOW)
        png = self.snapshot("editor-system-dark.png")
        self.assertLess(self.brightness(pixel(png, editor.x + editor.width - 30, editor.y + 15)), 90,
                        "the editor's background on a dark desktop")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        log = self.open_log(1)
        gui.poll(lambda: "sunny" in gui.text(log), 10, "the run's line")
        def lightest_in_log():
            # The info line's text is the lightest thing on its line, and light once drawn;
            # the line is found afresh each time, as the drawer may still be moving.
            shown = log.get_extents(Atspi.CoordType.WINDOW)
            line = log.get_text_iface().get_character_extents(0, Atspi.CoordType.WINDOW)
            png = self.snapshot("editor-system-dark-log.png")
            image = GdkPixbuf.Pixbuf.new_from_file(png)
            data, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
            lightest = max(sum(data[y * stride + x * channels:y * stride + x * channels + 3]) // 3
                           for x in range(shown.x, min(shown.x + shown.width, image.get_width()), 2)
                           for y in range(line.y, min(line.y + line.height, image.get_height())))
            background = self.brightness(pixel(png, shown.x + shown.width - 20, line.y + line.height // 2))
            return lightest, background
        try:
            gui.poll(lambda: lightest_in_log()[0] > 170, 10, "the log's line drawn light")
        except gui.GuiError:
            self.fail("the log's info line is drawn dark on the dark drawer (lightest %d)" % lightest_in_log()[0])
        self.assertLess(lightest_in_log()[1], 110, "the log's background")


class DarkThemeNamedToGtkTest(SystemThemeOnADarkDesktop, unittest.TestCase):
    def make_desktop_dark(self):
        self.env["GTK_THEME"] = "Adwaita:dark"


class DarkColourSchemeInTheDesktopSettingsTest(SystemThemeOnADarkDesktop, unittest.TestCase):
    """The desktop's colour-scheme setting, read without a settings portal."""
    def make_desktop_dark(self):
        folder = os.path.join(self.home, "config", "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "keyfile"), "w") as f:
            f.write("[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n")
        self.env["GSETTINGS_BACKEND"] = "keyfile"


# Registered as several test entries that each run a share of the tests.
load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main(verbosity=2)
