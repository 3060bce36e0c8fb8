"""Scripts run with the app's run context, as a user meets them through the
accessibility tree: the date picker sheet answering the script, the JSON previewer
walked down into a nested object, a file picked in the file chooser by typing its path,
an alert whose text field the user fills in, a table reloaded
while shown, a long table whose rows a screen reader reads as they are scrolled
to, and a text, an image and a table with a header row presented one after another:
each window named for what it shows with no title in its bar and a Close button, the
header's texts read as headings; a text file's preview with Close and Share. PNGs of each
to look at."""

import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf

HOST = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.PickersHost", "/app/velmora/PickersHost"
RETURN = 0xff0d
# A 2×2 PNG.
PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGO4o6GhscCGQSPgxP///wEjfAZuDu9vtAAAAABJRU5ErkJggg=="


def key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)


class PickersTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-pickers-")
        self.env = gui.fresh_environment(self.home)
        self.output = os.path.join(self.home, "run.log")
        self.process = None

    def tearDown(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))

    def launch(self, name, content):
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(content)
        self.process = subprocess.Popen([HOST, path, self.output], env=self.env)
        self.app = gui.application("velmora-pickers-host")
        self.main = gui.window(self.app, "Script Runner")

    def window(self, title):
        # Dialogs report no "showing" state: find them by name among the app's windows.
        return gui.poll(lambda: next((w for w in gui.children(self.app) if gui.name(w) == title), None), 10,
                        "window %r (the script so far: %r)" % (title, self.lines()))

    def lines(self):
        if not os.path.exists(self.output):
            return []
        with open(self.output) as f:
            return f.read().splitlines()

    def wait_for_lines(self, expected):
        try:
            gui.poll(lambda: self.lines() == expected, 10, "the script's lines")
        except gui.GuiError:
            self.assertEqual(self.lines(), expected)

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def test_the_date_picker_answers_the_script(self):
        self.launch("date.js", "let p = new DatePicker(); p.initialDate = new Date(2024, 4, 17, 10, 30)\n"
                               "let d = await p.pickDateAndTime()\n"
                               "log([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()].join(' '))\n"
                               "try { await p.pickTime() } catch (e) { log(e.message) }\n")
        sheet = self.window("Pick a Date and Time")
        day = gui.find(sheet, "spin button", "Day")
        self.assertEqual(day.get_value_iface().get_current_value(), 17)
        day.get_value_iface().set_current_value(20)
        gui.find(sheet, "spin button", "Minute").get_value_iface().set_current_value(45)
        self.snapshot("pickers-date-picker.png")
        gui.click(self.app, gui.find(sheet, "push button", "Done"))
        gui.poll(lambda: self.lines(), 10, "the picked date (the sheet shows %r)" % [
            (gui.role(w), gui.name(w), [s.value_nick for s in gui.states(w).get_states()]) for w in gui.children(self.app)])
        # The second sheet is cancelled.
        second = self.window("Pick a Time")
        gui.click(self.app, gui.find(second, "push button", "Cancel"))
        self.wait_for_lines(["log:2024 5 20 10 45", "log:Date picker was cancelled.", "end:nil"])

    def test_the_json_previewer_drills_into_a_nested_object(self):
        self.launch("tree.json", json.dumps({"name": "Velmora", "owner": {"city": "Lyon", "age": 41}, "tags": ["a", "b"]}))
        preview = self.window("Root")
        gui.find(preview, "label", "2 keys")
        self.snapshot("pickers-json-root.png")
        gui.click(self.app, gui.find(preview, "push button", "owner"))
        gui.poll(lambda: gui.find_all(preview, "label", "Lyon"), 10, "the owner's entries")
        gui.find(preview, "push button", "Back")
        # The window is named after the level shown, so a screen reader says where it is.
        gui.poll(lambda: gui.name(preview) == "owner", 10, "the window named after the owner's level")
        self.snapshot("pickers-json-owner.png")
        gui.click(self.app, gui.find(preview, "push button", "age"))
        value = gui.find(preview, "text", "Value")
        gui.poll(lambda: gui.text(value) == "41", 10, "the age's text")
        gui.poll(lambda: gui.name(preview) == "age", 10, "the window named after the age's level")
        gui.click(self.app, gui.find(preview, "push button", "Back"))
        gui.poll(lambda: gui.name(preview) == "owner", 10, "the window named again after the level Back returned to")
        # Close from a pushed level ends the whole previewer, once. Escape is the Close key.
        key(0xff1b)
        self.wait_for_lines(["dismissed"])

    def test_a_file_picked_in_the_chooser_reaches_the_script(self):
        picked = os.path.join(self.home, "picked.txt")
        with open(picked, "w") as f:
            f.write("picked")
        self.launch("open.js", "log(JSON.stringify(await DocumentPicker.openFile()))\n")
        chooser = self.window("Choose a Document")
        gui.find(chooser, "push button", "_Open Open")
        self.snapshot("pickers-document-picker.png")
        # Typing "/" opens the chooser's location field; the rest of the path goes into it
        # once it is there, and Return opens the file.
        Atspi.generate_keyboard_event(0, "/", Atspi.KeySynthType.STRING)
        location = gui.poll(lambda: next((t for t in gui.find_all(chooser, "text") if gui.text(t) == "/"), None), 10,
                            "the location field")
        Atspi.generate_keyboard_event(0, picked[1:], Atspi.KeySynthType.STRING)
        gui.poll(lambda: gui.text(location) == picked, 10, "the typed path")
        key(RETURN)
        self.wait_for_lines(['log:"%s"' % picked, "end:nil"])

    def test_an_alert_with_a_text_field_is_answered_by_typing(self):
        self.launch("alert.js", "let a = new Alert(); a.title = 'Rename'; a.message = 'A new name for the file'\n"
                                "a.addTextField('Name', 'draft'); a.addCancelAction('Cancel'); a.addAction('Rename')\n"
                                "log(await a.presentAlert() + ' ' + a.textFieldValue(0))\n")
        alert = self.window("Rename")
        entry = gui.find(alert, "text")
        gui.set_text(self.app, entry, "final.txt")
        self.snapshot("pickers-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        self.wait_for_lines(["log:0 final.txt", "end:nil"])

    def test_a_reloaded_table_shows_screen_readers_only_its_new_rows(self):
        self.launch("table.js", "let t = new UITable()\n"
                                "function fill(names) {\n"
                                "  t.removeAllRows()\n"
                                "  for (const n of names) { let r = new UITableRow(); r.addButton(n).onTap = () => { fill(['Then ' + n]); t.reload() }; t.addRow(r) }\n"
                                "}\n"
                                "fill(['One', 'Two']); await t.present(); log('closed')\n")
        table = self.window("Table")
        self.snapshot("pickers-table.png")
        gui.click(self.app, gui.find(table, "push button", "One"))
        gui.poll(lambda: gui.find_all(table, "push button", "Then One"), 10, "the reloaded row")
        shown = [gui.name(b) for b in gui.find_all(table, "push button") if gui.name(b) in ("One", "Two", "Then One")]
        self.assertEqual(shown, ["Then One"])
        self.snapshot("pickers-table-reloaded.png")
        gui.click(self.app, gui.find(table, "push button", "Close"))
        self.wait_for_lines(["log:closed", "end:nil"])


    def test_a_long_table_shows_screen_readers_the_rows_scrolled_to(self):
        self.launch("long.js", "let t = new UITable()\n"
                               "for (let i = 0; i < 1000; i++) {\n"
                               "  let r = new UITableRow(); r.addText('Row ' + i); r.addButton('Take ' + i).onTap = () => log('took ' + i)\n"
                               "  r.onSelect = (n) => log('selected ' + n); r.dismissOnSelect = false; t.addRow(r)\n"
                               "}\n"
                               "await t.present(); log('closed')\n")
        table = self.window("Table")
        gui.find(table, "label", "Row 0")
        # Only the rows the list has made are in the tree, not one per table row.
        self.assertLess(len(gui.find_all(table, "push button", None, limit=10000)), 500)
        # The mouse wheel over the list scrolls it; the rows that come on screen are filled
        # again with later table rows, and the tree reads their new texts.
        extents = gui.find(table, "push button", "Take 3").get_extents(Atspi.CoordType.SCREEN)
        for _ in range(60):
            Atspi.generate_mouse_event(extents.x + 5, extents.y + 5, "b5c")

        def far_row():
            numbers = [int(gui.name(b)[5:]) for b in gui.find_all(table, "push button") if gui.name(b).startswith("Take ")]
            shown = [n for n in numbers if n >= 50]
            return min(shown) if shown else None
        row = gui.poll(far_row, 10, "rows further down")
        gui.find(table, "label", "Row %d" % row)
        self.snapshot("pickers-long-table-scrolled.png")
        gui.click(self.app, gui.find(table, "push button", "Take %d" % row))
        self.wait_for_lines(["log:took %d" % row])
        # From the keyboard: Tab reaches a row, End goes to the last one, Enter selects it.
        def focused_row():
            key(0xff09)
            return next((n for n in gui.find_all(table, "list item") if gui.states(n).contains(Atspi.StateType.FOCUSED)), None)
        gui.poll(focused_row, 10, "a row to take the focus")
        key(0xff57)
        gui.find(table, "push button", "Take 999")
        key(RETURN)
        self.wait_for_lines(["log:took %d" % row, "log:selected 999"])
        gui.click(self.app, gui.find(table, "push button", "Close"))
        self.wait_for_lines(["log:took %d" % row, "log:selected 999", "log:closed", "end:nil"])

    def test_presented_values_are_named_for_what_they_show_and_table_headers_read_as_headings(self):
        self.launch("present.js", "await QuickLook.present('Water the fern\\nTwice a week'); log('text closed')\n"
                                  "await QuickLook.present(Image.fromData(Data.fromBase64String('%s'))); log('image closed')\n"
                                  "let t = new UITable()\n"
                                  "let h = new UITableRow(); h.isHeader = true; h.addText('Plant'); h.addText('Last watered', 'days ago')\n"
                                  "h.addButton('Water all'); t.addRow(h)\n"
                                  "let r = new UITableRow(); r.addText('Fern', 'Kitchen'); r.addButton('Water'); t.addRow(r)\n"
                                  "await t.present(); log('table closed')\n" % PNG)
        # Each window is listed by what it shows, apart from the script's window it covers;
        # its bar holds no title, only a Close text button (and Share).
        text = self.window("Text")
        view = gui.find(text, "text", "Text")
        self.close_button(text, untitled="Text")
        self.assertEqual(gui.text(view), "Water the fern\nTwice a week")
        self.assertEqual(sorted(gui.name(w) for w in gui.windows(self.app)), ["Script Runner", "Text"])
        self.snapshot("pickers-text-preview.png")
        gui.click(self.app, gui.find(text, "push button", "Close"))
        self.wait_for_lines(["log:text closed"])

        image = self.window("Image")
        gui.find(image, "image", "Image")
        self.close_button(image, untitled="Image")
        self.snapshot("pickers-image-preview.png")
        gui.click(self.app, gui.find(image, "push button", "Close"))
        self.wait_for_lines(["log:text closed", "log:image closed"])

        table = self.window("Table")

        def read(node):
            """What a listener meets below `node`, in order, as (role, name)."""
            met = []
            for child in gui.children(node):
                if gui.role(child) in ("heading", "label", "push button", "image"):
                    met.append((gui.role(child), gui.name(child)))
                if gui.role(child) != "push button":
                    met.extend(read(child))
            return met

        expected = [
            [("heading", "Plant"), ("heading", "Last watered"), ("heading", "days ago"), ("push button", "Water all")],
            [("label", "Fern"), ("label", "Kitchen"), ("push button", "Water")],
        ]
        rows = lambda: [read(item) for item in gui.find_all(table, "list item")]
        try:
            gui.poll(lambda: rows() == expected, 10, "the table's rows")
        except gui.GuiError:
            self.assertEqual(rows(), expected)
        # Each row is named by what its cells show, and nothing by its widget's type.
        self.assertEqual([gui.name(item) for item in gui.find_all(table, "list item")],
                         ["Plant, Last watered, days ago, Water all", "Fern, Kitchen, Water"])
        self.assertEqual(gui.named_after_class(table), [])
        # Close leads the bar, as in the other previews, and no title; the cells stand
        # clear of the window's left edge.
        self.close_button(table, untitled="Table")
        frame = table.get_extents(Atspi.CoordType.WINDOW)
        fern = gui.find(table, "label", "Fern").get_extents(Atspi.CoordType.WINDOW)
        self.assertGreaterEqual(fern.x - frame.x, 12, "the first cell's inset")
        self.snapshot("pickers-table-header.png")
        # Escape closes it too.
        key(0xff1b)
        self.wait_for_lines(["log:text closed", "log:image closed", "log:table closed", "end:nil"])

    def close_button(self, window, untitled=None):
        """The Close text button that leads the bar, the one close control there; with
        `untitled`, checks too that the bar does not show that title."""
        close = [b for b in gui.find_all(window, "push button", "Close") if gui.find_all(b, "label", "Close")]
        self.assertEqual(len(close), 1, "a Close text button")
        if untitled:
            self.assertFalse(gui.find_all(window, "label", untitled), "a title in the bar")
        return close[0]

    def test_a_previewed_text_file_has_close_and_shares_the_file(self):
        notes = os.path.join(self.home, "notes.txt")
        with open(notes, "w") as f:
            f.write("Water the fern\n")
        self.launch("quicklook.js", "await QuickLook.present(%s); log('closed')\n" % json.dumps(notes))
        preview = self.window("notes.txt")
        gui.find(preview, "text", "notes.txt")
        gui.click(self.app, gui.find(preview, "push button", "Share"))
        share = self.window("Share")
        gui.poll(lambda: [l for l in gui.find_all(share, "label") if "notes.txt" in gui.name(l)], 10, "the file in the sheet")
        gui.click(self.app, gui.find(share, "push button", "Close"))
        gui.poll(lambda: not gui.showing(share), 10, "the share sheet to close")
        gui.click(self.app, self.close_button(preview))
        self.wait_for_lines(["log:closed", "end:nil"])

    def test_an_image_zooms_with_the_keys_and_with_ctrl_scroll(self):
        # A 40 × 40 picture, which the window shows at its own size and may zoom up to fit.
        pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 40, 40)
        pixbuf.fill(0x3366ccff)
        png = base64.b64encode(pixbuf.save_to_bufferv("png", [], [])[1]).decode()
        self.launch("zoom.js", "await QuickLook.present(Image.fromData(Data.fromBase64String('%s'))); log('image closed')\n" % png)
        image = self.window("Image")
        picture = gui.find(image, "image", "Image")
        width = lambda: picture.get_extents(Atspi.CoordType.WINDOW).width
        gui.poll(lambda: width() == 40, 10, "the picture at its own size")

        def with_control(action):
            Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, Atspi.KeySynthType.LOCKMODIFIERS)
            try:
                action()
            finally:
                Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, Atspi.KeySynthType.UNLOCKMODIFIERS)

        for keysym, expected in ((0x3d, 50), (0x3d, 62), (0x2d, 50)):  # Ctrl+=, Ctrl+=, Ctrl+minus
            with_control(lambda: key(keysym))
            try:
                gui.poll(lambda: abs(width() - expected) <= 1, 10, "the picture %d wide" % expected)
            except gui.GuiError:
                self.fail("the picture is %d wide, not %d" % (width(), expected))
        # Ctrl and the wheel up over the picture: a step in, around the pointer.
        box = picture.get_extents(Atspi.CoordType.WINDOW)
        with_control(lambda: Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b4c"))
        gui.poll(lambda: abs(width() - 62) <= 1, 10, "the picture a step larger")
        self.snapshot("pickers-image-zoomed.png")
        with_control(lambda: key(0x30))  # Ctrl+0: its own size again
        gui.poll(lambda: width() == 40, 10, "the picture at its own size again")
        gui.click(self.app, gui.find(image, "push button", "Close"))
        self.wait_for_lines(["log:image closed", "end:nil"])

    def test_a_picture_larger_than_its_window_zooms_through_every_step_to_actual_size(self):
        # 2000 × 1000 in squares of 100, larger than the window: it starts fitted, and each
        # Ctrl+= shows it a step (× 1.25) larger, not at once at its own size.
        pixbuf = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 2000, 1000)
        pixbuf.fill(0xf2f2f7ff)
        for x in range(0, 2000, 100):
            for y in range(0, 1000, 100):
                if (x + y) // 100 % 2:
                    pixbuf.new_subpixbuf(x, y, 100, 100).fill(0x3366ccff)
        png = base64.b64encode(pixbuf.save_to_bufferv("png", [], [])[1]).decode()
        self.launch("large.js", "await QuickLook.present(Image.fromData(Data.fromBase64String('%s'))); log('image closed')\n" % png)
        image = self.window("Image")
        picture = gui.find(image, "image", "Image")
        width = lambda: picture.get_extents(Atspi.CoordType.WINDOW).width
        gui.poll(lambda: 0 < width() < 1000, 10, "the picture fitted to the window")
        fitted = width()
        Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, Atspi.KeySynthType.LOCKMODIFIERS)
        try:
            shown = [fitted]
            while shown[-1] < 2000 and len(shown) < 12:
                key(0x3d)  # Ctrl+=
                expected = min(2000, shown[-1] * 1.25)
                try:
                    gui.poll(lambda: abs(width() - expected) <= 2, 10, "the picture %d wide" % expected)
                except gui.GuiError:
                    self.fail("after %r the picture is %d wide, not %d" % (shown, width(), expected))
                shown.append(width())
                if len(shown) == 3:
                    self.snapshot("pickers-image-large-zoomed.png")
        finally:
            Atspi.generate_keyboard_event(1 << Atspi.ModifierType.CONTROL, None, Atspi.KeySynthType.UNLOCKMODIFIERS)
        # From fit to 2000 in steps of 1.25: every level between was shown.
        self.assertGreater(len(shown), 3, shown)
        self.assertEqual(shown[-1], 2000)
        key(0xff1b)
        self.wait_for_lines(["log:image closed", "end:nil"])

    def test_a_widget_preview_reads_as_its_texts_and_images_and_closes_with_its_close_button(self):
        self.launch("widget.js", "let w = new ListWidget(); w.addText('Fern'); w.addText('Water today')\n"
                                 "let s = w.addStack(); s.addText('Kitchen')\n"
                                 "s.addImage(Image.fromData(Data.fromBase64String('%s')))\n"
                                 "await w.presentMedium(); log('widget closed')\n" % PNG)
        preview = self.window("Widget")
        # The widget is one node whose children are what it draws, in order (GTK 4.8
        # hands a group to screen readers as a panel).
        widget = gui.find(preview, "panel", "Widget")
        self.assertEqual([(gui.role(n), gui.name(n)) for n in gui.children(widget)],
                         [("label", "Fern"), ("label", "Water today"), ("label", "Kitchen"), ("image", "Image")])
        self.assertEqual(gui.named_after_class(preview), [])
        # Close leads the bar, the one close control there.
        self.assertEqual([gui.name(b) for b in gui.find_all(preview, "push button")], ["Close"])
        self.snapshot("pickers-widget-preview.png")
        gui.click(self.app, self.close_button(preview))
        self.wait_for_lines(["log:widget closed", "end:nil"])

    def test_a_widget_preview_keeps_its_timer_and_relative_texts_current(self):
        self.launch("countdown.js", "let w = new ListWidget(); w.addText('Tea')\n"
                                    "w.addDate(new Date(Date.now() + 3600e3)).applyTimerStyle()\n"
                                    "w.addDate(new Date(Date.now() - 30e3)).applyRelativeStyle()\n"
                                    "w.addDate(new Date(2030, 0, 1)).applyDateStyle()\n"
                                    "log('presented'); await w.presentSmall(); log('widget closed')\n")
        preview = self.window("Widget")
        widget = gui.find(preview, "panel", "Widget")

        def texts():
            return [gui.name(n) for n in gui.children(widget)]
        first = texts()
        self.assertEqual(first[0], "Tea")
        self.assertRegex(first[1], r"^(1:00:00|59:5\d)$")
        self.assertRegex(first[2], r"^3\d sec$")
        # Seconds later the timer and the relative text have moved on, the calendar date
        # has not, and the script ran once.
        gui.poll(lambda: texts()[1] != first[1] and texts()[2] != first[2], 5, "the running dates to move on")
        self.assertEqual(texts()[3], first[3])
        self.assertEqual(self.lines(), ["log:presented"])
        self.snapshot("pickers-widget-running-dates.png")
        gui.click(self.app, gui.find(preview, "push button", "Close"))
        self.wait_for_lines(["log:presented", "log:widget closed", "end:nil"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
