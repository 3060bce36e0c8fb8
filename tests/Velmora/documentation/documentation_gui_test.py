"""The documentation browser as a user meets it: opened from the script screen's
toolbar, searched, an entry opened, closed and opened again where it was left; opened
at a member by a documentation link; and in a window of its own. Screenshots of the
index, a search and a page."""

import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"


def rows(root):
    return [n for n in gui.find_all(root, "list item") if gui.name(n)]


def row_names(root):
    return [gui.name(n) for n in rows(root)]


def press(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)


class Documentation(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-docs-")
        self.env = gui.fresh_environment(self.home)
        gui.write_scripts(self.home, {"Weather": "log('sunny')\n"})
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def run_velmora(self, *arguments):
        subprocess.run([VELMORA, *arguments], env=self.env, check=True, timeout=gui.scaled(20))

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def documentation_window(self):
        return gui.window(self.app, "Documentation")

    def test_from_the_script_screen_search_open_close_and_come_back(self):
        self.run_velmora("velmora:///open?scriptName=Weather")
        gui.find(self.main, "text", "Script editor")
        gui.click(self.app, gui.find(self.main, "push button", "Documentation"))
        docs = self.documentation_window()
        # The classes in letter sections; members are not listed, only found.
        gui.find(docs, "list item", "Alert")
        gui.find(docs, "label", "A")
        names = row_names(docs)
        self.assertIn("FileManager", names)
        self.assertNotIn("Alert.present", names)
        # The guide first, then classes and globals by name.
        self.assertEqual(names[0], "Getting Started")
        self.assertIn("log", names)
        self.assertEqual(names[1:], sorted(names[1:], key=str.lower))
        # No image a screen reader reaches is named after its GTK class (the rows' marks).
        self.assertEqual(gui.named_after_class(docs, "image"), [])
        self.snapshot("documentation-index.png")

        # GTK 4.8 shows a toggle button as a push button with a pressed state.
        gui.click(self.app, gui.find(docs, "push button", "Search Documentation"))
        entry = gui.find(docs, "entry", "Search Documentation")
        gui.set_text(self.app, entry, "alert.pre")
        expected = ["Alert.present", "Alert.presentAlert", "Alert.presentSheet"]
        try:
            gui.poll(lambda: row_names(docs) == expected, 10, "the search's matches")
        except gui.GuiError:
            raise AssertionError("rows: %r" % row_names(docs)[:20])
        self.snapshot("documentation-search.png")
        # Typing on narrows the matches.
        gui.set_text(self.app, entry, "alert.presentA")
        gui.poll(lambda: row_names(docs) == ["Alert.presentAlert"], 10, "the narrowed match")

        gui.click_row(self.app, gui.find(docs, "list item", "Alert.presentAlert"))
        gui.find(docs, "label", "presentAlert")
        gui.find(docs, None, "presentAlert(): Promise<number>")
        gui.find(docs, "list item", "Promise<number>")  # the return value's info row
        self.snapshot("documentation-page.png")

        gui.click(self.app, gui.find(docs, "push button", "Hide Details"))
        gui.poll(lambda: not gui.showing(docs), 10, "the browser to close")
        # Opened again, it is where the user left it.
        gui.click(self.app, gui.find(self.main, "push button", "Documentation"))
        docs = self.documentation_window()
        gui.find(docs, "label", "presentAlert")
        gui.find(docs, "push button", "Hide Details")

    def test_a_documentation_link_opens_the_member_and_a_new_window_the_index(self):
        self.run_velmora("https://docs.velmora.app/Alert#-addAction")
        docs = self.documentation_window()
        gui.find(docs, "label", "addAction")
        gui.find(docs, None, "addAction(title: string): void")
        # Back on the class's page: its members by kind.
        gui.click(self.app, gui.find(docs, "push button", "Back"))
        gui.find(docs, "label", "Properties")
        gui.find(docs, "list item", "addAction(title: string)")
        self.snapshot("documentation-class-page.png")
        # Escape closes the presented browser.
        gui.poll(lambda: gui.states(docs).contains(Atspi.StateType.ACTIVE), 10, "browser focus")
        press(0xff1b)
        gui.poll(lambda: not gui.showing(docs), 10, "the browser to close")

        # With the main window showing, a new window is a documentation window, not modal.
        self.run_velmora("--new-window")
        window = self.documentation_window()
        self.assertFalse(gui.states(window).contains(Atspi.StateType.MODAL))
        gui.find(window, "list item", "Alert")
        # One Close, the window's own, on the index and beside Back on a page.
        closes = lambda: gui.find_all(window, "push button", "Close")
        self.assertEqual(len(closes()), 1)
        gui.click_row(self.app, gui.find(window, "list item", "Alert"))
        gui.find(window, "push button", "Back")
        gui.poll(lambda: len(closes()) == 1, 10, "one Close beside Back")
        gui.click(self.app, closes()[0])
        gui.poll(lambda: not gui.showing(window), 10, "the documentation window to close")
        self.assertTrue(gui.showing(self.main))

    def test_a_member_found_by_search_names_its_parameters_and_says_what_it_does(self):
        self.run_velmora("--new-window")
        docs = self.documentation_window()
        gui.click(self.app, gui.find(docs, "push button", "Search Documentation"))
        entry = gui.find(docs, "entry", "Search Documentation")
        gui.set_text(self.app, entry, "setDailyTrigger")
        gui.poll(lambda: row_names(docs) == ["Notification.setDailyTrigger"], 10, "the member's row")
        # The row carries the member's summary.
        gui.find(docs, "label", "Delivers the notification at a time of day.")
        gui.click_row(self.app, gui.find(docs, "list item", "Notification.setDailyTrigger"))
        gui.find(docs, None, "setDailyTrigger(hour: number, minute: number, repeats?: boolean): void")
        gui.find(docs, "label", "Delivers the notification at a time of day.")
        for parameter in ["hour number", "minute number", "repeats boolean, optional"]:
            gui.find(docs, "list item", parameter)
        gui.find(docs, "label", "The hour, 0 to 23.")
        self.snapshot("documentation-member.png")

        # Back at the index, a search that matches nothing says so.
        gui.click(self.app, gui.find(docs, "push button", "Back"))
        entry = gui.find(docs, "entry", "Search Documentation")
        gui.set_text(self.app, entry, "zzz")
        gui.find(docs, "label", "No Results")
        self.assertEqual(row_names(docs), [])
        # "log" finds the logging globals.
        gui.set_text(self.app, entry, "log")
        gui.poll(lambda: {"log", "logWarning", "logError"} <= set(row_names(docs)), 10, "the logging globals")

    def test_a_property_shows_its_declared_default_under_its_value(self):
        self.run_velmora("--new-window")
        docs = self.documentation_window()
        gui.click(self.app, gui.find(docs, "push button", "Search Documentation"))
        gui.set_text(self.app, gui.find(docs, "entry", "Search Documentation"), "timeoutInterval")
        gui.poll(lambda: row_names(docs) == ["Request.timeoutInterval"], 10, "the property's row")
        gui.click_row(self.app, gui.find(docs, "list item", "Request.timeoutInterval"))
        gui.find(docs, None, "timeoutInterval: number")
        gui.find(docs, "list item", "number")
        gui.find(docs, "list item", "Default: 60")
        self.snapshot("documentation-property-default.png")

    def test_code_in_the_texts_shows_as_code_without_its_backticks(self):
        self.run_velmora("--new-window")
        docs = self.documentation_window()
        gui.click(self.app, gui.find(docs, "push button", "Search Documentation"))
        entry = gui.find(docs, "entry", "Search Documentation")
        gui.set_text(self.app, entry, "Notification.userInfo")
        gui.poll(lambda: row_names(docs) == ["Notification.userInfo"], 10, "the member's row")
        # The index row's summary: the code names read as words, the marks gone.
        summary = "Values of the script's own, kept with the notification and read back from args.notification or allDelivered()."
        gui.find(docs, "label", summary)
        gui.click_row(self.app, gui.find(docs, "list item", "Notification.userInfo"))
        gui.find(docs, "label", "userInfo")
        gui.find(docs, "label", summary)
        # Nowhere on the page or the class's page does a backtick show.
        self.assertEqual([gui.name(n) for n in gui.find_all(docs, "label") if "`" in gui.name(n)], [])
        gui.click(self.app, gui.find(docs, "push button", "Close"))
        gui.poll(lambda: not gui.showing(docs), 10, "the documentation window to close")

        # A link to the member, then back to its class's page: the description and the
        # members' summaries, full of code names, show none of their marks.
        self.run_velmora("https://docs.velmora.app/Notification#-userInfo")
        docs = self.documentation_window()
        gui.find(docs, "label", summary)
        self.snapshot("documentation-code-spans.png")
        gui.click(self.app, gui.find(docs, "push button", "Back"))
        gui.find(docs, "label", "Properties")
        labels = [gui.name(n) for n in gui.find_all(docs, "label")]
        self.assertTrue([t for t in labels if "args.notification" in t], "the class's texts are on the page")
        self.assertEqual([t for t in labels if "`" in t], [])
        self.snapshot("documentation-class-code-spans.png")

    def test_a_page_moves_into_a_window_of_its_own(self):
        self.run_velmora("https://docs.velmora.app/Alert#-title")
        docs = self.documentation_window()
        gui.find(docs, "label", "title")
        more = gui.find(docs, None, "More")
        gui.click(self.app, gui.clickable(more))
        gui.find(more, None, "Share Link")
        gui.find(more, None, "Show Deprecated APIs")
        gui.click(self.app, gui.find(more, "push button", "Open in New Window"))
        # The presented browser goes; a window of its own shows the same page.
        gui.poll(lambda: not gui.showing(docs), 10, "the presented browser to close")
        window = self.documentation_window()
        self.assertFalse(gui.states(window).contains(Atspi.StateType.MODAL))
        gui.find(window, "label", "title")
        gui.find(window, None, "title: string | null")
        # A window of its own offers no further window.
        more = gui.find(window, None, "More")
        gui.click(self.app, gui.clickable(more))
        gui.find(more, None, "Share Link")
        gui.absent(more, "push button", "Open in New Window", timeout=2)

    def test_a_documentation_activity_opens_a_window_at_its_link(self):
        # Named as typed in a folder other than the app's own.
        folder = os.path.join(self.home, "activities")
        os.mkdir(folder)
        with open(os.path.join(folder, "docs-activity.json"), "w") as f:
            f.write('{"activityType": "app.velmora.Velmora.documentation", '
                    '"userInfo": {"url": "https://docs.velmora.app/Data"}}')
        # One that cannot be read is refused to the caller, not to the app's own output.
        os.mkdir(os.path.join(folder, "sub"))
        for name, reason in [("missing.json", "No such file or directory"), ("sub", "not a regular file")]:
            refused = subprocess.run([VELMORA, "--continue-activity=" + name], env=self.env, cwd=folder,
                                     capture_output=True, text=True, timeout=gui.scaled(20))
            self.assertEqual(refused.returncode, 2)
            self.assertIn("cannot read the activity %s: " % os.path.join(folder, name), refused.stderr)
            self.assertIn(reason, refused.stderr)
        subprocess.run([VELMORA, "--continue-activity=docs-activity.json"], env=self.env, cwd=folder, check=True,
                       timeout=gui.scaled(20))
        window = self.documentation_window()
        self.assertFalse(gui.states(window).contains(Atspi.StateType.MODAL))
        gui.find(window, "label", "Data")
        gui.find(window, None, "class Data")


if __name__ == "__main__":
    unittest.main(verbosity=2)
