"""The screen kit, used through the accessibility tree: push and pop with the bar
following the top screen, a sheet whose dismissal is reported once however it closes,
an alert with a text field, an action sheet, a sectioned list."""

import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui

DEMO = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.UiKitDemo", "/app/velmora/UiKitDemo"


class KitTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-kit-")
        self.process = subprocess.Popen([DEMO], env=gui.fresh_environment(self.home))
        self.app = gui.application(os.path.basename(DEMO))
        self.main = gui.window(self.app, "Kit Demo")

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def status_is(self, text):
        # A label's name is its text: look the new text up.
        gui.find(self.main, "label", text)

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def test_push_and_pop_follow_the_top_screen(self):
        gui.find(self.main, "push button", "About the kit")
        gui.absent(self.main, "push button", "Back", timeout=2)
        gui.click(self.app, gui.find(self.main, "push button", "Push"))
        gui.find(self.main, "label", "Detail content")
        self.assertTrue(gui.find(self.main, "push button", "Back"))
        gui.absent(self.main, "push button", "About the kit")
        self.snapshot("ui-kit-pushed.png")
        gui.click(self.app, gui.find(self.main, "push button", "Back"))
        gui.find(self.main, "push button", "About the kit")
        gui.absent(self.main, "label", "Detail content")

    def test_a_sheet_reports_its_dismissal_once(self):
        gui.click(self.app, gui.find(self.main, "push button", "Present"))
        sheet = gui.window(self.app, "Sheet")
        gui.find(sheet, "label", "Sheet content")
        # The main window is blocked while the sheet is modal.
        with self.assertRaises(gui.GuiError):
            gui.click(self.app, gui.find(self.main, "push button", "Push"))
        self.snapshot("ui-kit-sheet.png")
        gui.click(self.app, gui.find(sheet, "push button", "Close"))
        gui.find(self.main, "label", "Dismissals: 1")
        gui.click(self.app, gui.find(self.main, "push button", "Present"))
        sheet = gui.window(self.app, "Sheet")
        gui.click(self.app, gui.find(sheet, "push button", "Close"))
        gui.find(self.main, "label", "Dismissals: 2")

    def test_an_alert_hands_its_text_to_the_chosen_button(self):
        gui.click(self.app, gui.find(self.main, "push button", "Rename…"))
        alert = gui.window(self.app, "Rename Script")
        gui.find(alert, "label", "Enter a new name.")
        field = gui.find(alert, "text", "Name")
        self.assertEqual(gui.text(field), "Old name")
        gui.set_text(self.app, field, "New name")
        self.snapshot("ui-kit-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        self.status_is("Renamed to New name")

        gui.click(self.app, gui.find(self.main, "push button", "Rename…"))
        alert = gui.window(self.app, "Rename Script")
        gui.click(self.app, gui.find(alert, "push button", "Cancel"))
        self.status_is("Cancelled")

    def test_an_action_sheet_runs_the_chosen_item(self):
        gui.click(self.app, gui.find(self.main, "push button", "Actions"))
        item = gui.find(self.main, "menu item", "Delete")
        self.snapshot("ui-kit-action-sheet.png")
        gui.click(self.app, item)
        self.status_is("Deleted")

    def test_a_sectioned_list_shows_headers_and_footers(self):
        gui.find(self.main, "label", "Fruit")
        gui.find(self.main, "label", "Pick one.")
        gui.find(self.main, "label", "Plain row")
        gui.activate_action(BUS_NAME, OBJECT_PATH, "dark")
        self.snapshot("ui-kit-dark.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
