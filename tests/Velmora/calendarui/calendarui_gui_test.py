"""The calendar windows a script opens from the app, driven through the accessibility
tree against the calendar service of a private session: a new event typed into the
editor and added lands in the store and reaches the script; the editor on an existing
event saves the typed title into that event, and an all-day event keeps its days; the
calendar chooser hands back the ticked calendar, and Cancel hands back the script's
refusal; an event a script previews shows in the event viewer."""

import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)

SCRIPTS = {
    "New Event": """
const event = await CalendarEvent.presentCreate()
log("created " + (event ? event.title : "nothing"))
if (event) {
  const stored = await CalendarEvent.between(new Date(2027, 0, 5), new Date(2027, 0, 6))
  const same = stored.filter(e => e.identifier == event.identifier)
  log("stored " + same.map(e => e.title + " " + e.startDate.getHours()).join(", "))
}
""",
    "Rename Event": """
const before = await CalendarEvent.between(new Date(2027, 0, 5), new Date(2027, 0, 6))
const event = before.find(e => e.title == "Checkup")
const edited = await event.presentEdit()
log("edited " + (edited ? edited.title : "nothing"))
const after = await CalendarEvent.between(new Date(2027, 0, 5), new Date(2027, 0, 6))
log("stored " + after.filter(e => e.identifier == event.identifier).map(e => e.title).join(", "))
log("left " + after.filter(e => e.title == "Checkup").length)
""",
    "Holiday": """
const holiday = new CalendarEvent()
holiday.title = "Holiday"
holiday.isAllDay = true
holiday.startDate = new Date(2027, 0, 5)
holiday.endDate = new Date(2027, 0, 5)
holiday.save()
const week = () => CalendarEvent.between(new Date(2027, 0, 1), new Date(2027, 0, 10))
const stored = (await week()).find(e => e.identifier == holiday.identifier)
const edited = await stored.presentEdit()
log("edited " + (edited ? edited.title : "nothing"))
const days = e => Math.round((e.endDate - e.startDate) / 86400000)
log("stored " + (await week()).filter(e => e.identifier == holiday.identifier)
  .map(e => e.title + " " + e.startDate.getDate() + " for " + days(e) + " day(s)").join(", "))
""",
    "Show Event": """
const event = new CalendarEvent()
event.title = "Dentist"
event.location = "Main Street 5"
await QuickLook.present(event)
log("viewer closed")
""",
    "Pick Calendars": """
try {
  const calendars = await Calendar.presentPicker(true)
  log("picked " + calendars.map(c => c.title).join(", "))
} catch (error) {
  log("refused: " + error.message)
}
""",
}


class CalendarWindowsTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-calendarui-")
        self.env = gui.fresh_environment(self.home)
        self.scripts = gui.write_scripts(self.home, SCRIPTS)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def run_script(self, name):
        url = "velmora:///run?scriptName=" + urllib.parse.quote(name, safe="")
        subprocess.run([VELMORA, url], env=self.env, check=True, timeout=gui.scaled(20))

    def log_text(self):
        return gui.text(gui.find(self.main, "text", "Run log"))

    def wait_for_log(self, line):
        """Waits for a log line that ends with `line` (lines may carry a time first)."""
        gui.poll(lambda: any(l.endswith(line) for l in self.log_text().splitlines()), 30,
                 repr(line) + " in the run log")

    def add_event(self, title):
        self.run_script("New Event")
        editor = gui.window(self.app, "New Event", timeout=60)
        for field, value in (("Title", title), ("Starts", "2027-01-05 10:00"), ("Ends", "2027-01-05 11:30")):
            gui.set_text(self.app, gui.find(editor, "text", field), value)
        return editor

    def test_a_typed_event_is_added_and_reaches_the_script(self):
        editor = self.add_event("Dentist")
        gui.click(self.app, gui.find(editor, "push button", "Add"))
        self.wait_for_log("created Dentist")
        self.wait_for_log("stored Dentist 10")
        self.assertFalse(gui.showing(editor))

    def test_an_unreadable_date_keeps_the_editor_open_with_the_typed_text(self):
        editor = self.add_event("Dentist")
        gui.set_text(self.app, gui.find(editor, "text", "Ends"), "next tuesday")
        gui.click(self.app, gui.find(editor, "push button", "Add"))
        gui.poll(lambda: gui.showing(editor) and "Dentist" == gui.text(gui.find(editor, "text", "Title")), 5,
                 "the editor to stay with its text")
        self.assertNotIn("created", self.log_text())
        gui.click(self.app, gui.find(editor, "push button", "Cancel"))
        self.wait_for_log("created nothing")

    def test_the_editor_saves_the_typed_title_into_the_existing_event(self):
        editor = self.add_event("Checkup")
        gui.click(self.app, gui.find(editor, "push button", "Add"))
        self.wait_for_log("stored Checkup 10")
        self.run_script("Rename Event")
        editor = gui.window(self.app, "Edit Event", timeout=60)
        title = gui.find(editor, "text", "Title")
        self.assertEqual(gui.text(title), "Checkup")
        gui.set_text(self.app, title, "Orthodontist")
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        self.wait_for_log("edited Orthodontist")
        # The same event changed, under its new title.
        self.wait_for_log("stored Orthodontist")
        self.wait_for_log("left 0")

    def test_an_all_day_event_keeps_its_days_through_the_editor(self):
        # The editor shows the day the event ends on, and saving it changes no day.
        self.run_script("Holiday")
        editor = gui.window(self.app, "Edit Event", timeout=60)
        self.assertEqual(gui.text(gui.find(editor, "text", "Starts")), "2027-01-05")
        self.assertEqual(gui.text(gui.find(editor, "text", "Ends")), "2027-01-05")
        gui.set_text(self.app, gui.find(editor, "text", "Title"), "Holidays")
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        self.wait_for_log("edited Holidays")
        self.wait_for_log("stored Holidays 5 for 1 day(s)")

    def test_the_chooser_hands_back_the_ticked_calendar_and_cancel_refuses(self):
        self.run_script("Pick Calendars")
        chooser = gui.window(self.app, "Choose Calendars", timeout=60)
        boxes = gui.find_all(chooser, "check box")
        self.assertTrue(boxes, "the chooser lists the store's calendars")
        first = gui.name(boxes[0])
        # GTK gives check buttons no accessible action: tick it with a real click.
        # Without a window manager every window sits at the display's origin.
        gui.poll(lambda: boxes[0].get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the check box on screen")
        e = boxes[0].get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(e.x + 8, e.y + e.height // 2, "b1c")
        gui.poll(lambda: gui.states(boxes[0]).contains(Atspi.StateType.CHECKED), 5, "the tick")
        gui.click(self.app, gui.find(chooser, "push button", "Done"))
        self.wait_for_log("picked " + first)

        self.run_script("Pick Calendars")
        chooser = gui.window(self.app, "Choose Calendars", timeout=60)
        gui.click(self.app, gui.find(chooser, "push button", "Cancel"))
        gui.poll(lambda: "refused: " in self.log_text(), 30, "the refusal in the run log")

    def test_a_previewed_event_shows_in_the_viewer_until_done(self):
        self.run_script("Show Event")
        viewer = gui.window(self.app, "Event Details", timeout=60)
        gui.find(viewer, "label", "Dentist")
        self.assertEqual(gui.text(gui.find(viewer, "label", "Location")), "Main Street 5")
        self.assertNotIn("viewer closed", self.log_text())
        gui.click(self.app, gui.find(viewer, "push button", "Done"))
        self.wait_for_log("viewer closed")
        self.assertFalse(gui.showing(viewer))


if __name__ == "__main__":
    unittest.main(verbosity=2)
