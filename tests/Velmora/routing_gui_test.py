"""Every way into the app leads to the same place: a run or open link that comes while a
script runs in the list, or while that run shows a table, closes what is shown, ends the
list's run state and is carried out; a request that comes while a run in the list or in
the script screen shows an action sheet, an alert or a date picker closes it, and the run
hears Cancel; every run without error counts towards the review request, whatever
started it; a link the app cannot take, or a script file to
import, closes an open script screen first and shows over the list; a copy made from a
script's settings opens in the same script screen the list opens (rename, settings, its
key command); a script's settings closed with its share menu open leave nothing behind; a
click on a delivered notification whose link runs a script runs it in the app, with the
notification; a "velmora:" link in a web page reaches the app and leaves the page as it
was, drawing on; a link that is no URL says what is wrong with it; shared items that cannot be read
are told of once."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

import velmora_atspi as gui
from gi.repository import Atspi, GLib
from notification_server import NotificationServer

VELMORA = sys.argv.pop(1)
RUN_SCRIPT = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
HEADER = ("// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
          "// icon-color: blue; icon-glyph: magic;\n")
# Key codes of the virtual display's US keyboard.
CONTROL, COMMA = 37, 59


class RoutingTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-routing-")
        self.env = gui.fresh_environment(self.home)
        self.env.update({"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
        self.ran = os.path.join(self.home, "ran.txt")
        # What a run that shows a window wrote once it heard how the window went.
        self.ended = os.path.join(self.home, "ended.txt")
        ended = json.dumps(self.ended)
        self.sources = {
            "Slow": "log('slow start'); await new Promise(r => Timer.schedule(15000, false, r))\n",
            "Quick": "log('quick ran')\nFileManager.local().writeString(%s, 'quick')\n" % json.dumps(self.ran),
            "Table": "const t = new UITable(); const r = new UITableRow(); r.addText('Fern'); t.addRow(r)\n"
                     "await t.present()\n",
            "Weather": "log('sunny')\n",
            "Sheet": "const a = new Alert(); a.title = 'Water which plant?'; a.message = 'M'; a.addAction('Pick')\n"
                     "const r = await a.presentSheet(); FileManager.local().writeString(%s, 'sheet ' + r)\n" % ended,
            "Ask": "const a = new Alert(); a.title = 'Ask Me'; a.message = 'M'; a.addAction('Pick')\n"
                   "const r = await a.presentAlert(); FileManager.local().writeString(%s, 'alert ' + r)\n" % ended,
            "When": "let said; try { said = 'picked ' + await new DatePicker().pickDate() } catch (e) { said = e.message }\n"
                    "FileManager.local().writeString(%s, said)\n" % ended,
            "Glance": "const w = new ListWidget(); w.addText('Fern'); await w.presentSmall()\n"
                      "FileManager.local().writeString(%s, 'widget closed')\n" % ended,
            "Broken": "throw new Error('broken')\n",
        }
        self.scripts = gui.write_scripts(self.home, self.sources)
        self.launch()

    def launch(self):
        # The app's standard error is read along: GTK's complaints land there.
        self.process = subprocess.Popen([VELMORA], env=self.env, stderr=subprocess.PIPE, text=True)
        self.errors = []
        self.reader = threading.Thread(target=lambda: [self.errors.append(l.rstrip("\n")) for l in self.process.stderr],
                                       daemon=True)
        self.reader.start()
        self.app = gui.application("velmora")
        self.main = gui.window(self.app, "Velmora")
        gui.close_whats_new(self.app, self.env)
        self.grid = gui.find(self.main, "table", "Scripts")
        gui.find(self.grid, "push button", "Weather")

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        self.reader.join(timeout=gui.scaled(10))
        self.process.stderr.close()

    def velmora(self, *arguments):
        subprocess.run([VELMORA, *arguments], env=self.env, check=True, timeout=gui.scaled(20))

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def shown_windows(self):
        return [w for w in gui.windows(self.app) if gui.showing(w)]

    def editors(self):
        return gui.find_all(self.main, "text", "Script editor")

    def wait_for_editor_of(self, name):
        gui.poll(lambda: any(gui.text(t).endswith(self.sources[name]) for t in self.editors()), 10,
                 "the script screen of " + name)

    def running(self, name):
        # A running tile hides its edit button.
        return not gui.find_all(self.grid, "push button", "Edit " + name)

    def close_script_screen(self):
        # GTK drops a click on a button it has not drawn yet (no user could press it):
        # press it again then.
        for attempt in range(2):
            gui.click(self.app, gui.find(self.main, "push button", "Done"))
            try:
                gui.poll(lambda: not self.editors(), 3, "the script screen to close")
                return
            except gui.GuiError:
                pass
        gui.poll(lambda: not self.editors(), 10, "the script screen to close")

    def log_text(self):
        return gui.text(gui.find(self.main, "text", "Run log"))

    def start_slow_run(self):
        gui.click(self.app, gui.find(self.grid, "push button", "Slow"))
        gui.poll(lambda: "slow start" in self.log_text(), 10, "Slow to start")
        self.assertTrue(self.running("Slow"))

    def test_a_run_link_while_a_script_runs_in_the_list_runs(self):
        # Quick never ran, not even after Slow ended.
        self.start_slow_run()
        self.velmora("velmora:///run?scriptName=Quick")
        gui.poll(lambda: os.path.exists(self.ran) and gui.file_text(self.ran) == "quick", 10, "Quick to run")
        gui.poll(lambda: not self.running("Slow"), 10, "Slow's tile to leave its running look")
        gui.poll(lambda: "quick ran" in self.log_text(), 10, "Quick's line in the list's log")

    def test_a_run_link_that_opens_the_editor_while_a_script_runs_opens_it(self):
        self.start_slow_run()
        self.velmora("velmora:///run?scriptName=Quick&openEditor=true")
        self.wait_for_editor_of("Quick")
        gui.poll(lambda: os.path.exists(self.ran) and gui.file_text(self.ran) == "quick", 10, "Quick to run in its screen")
        self.snapshot("routing-editor-over-a-run.png")
        self.close_script_screen()
        self.assertFalse(self.running("Slow"), "the list no longer runs Slow")

    def test_a_run_link_while_a_scripts_table_shows_closes_the_table_and_runs(self):
        gui.click(self.app, gui.find(self.grid, "push button", "Table"))
        table = gui.poll(lambda: next((w for w in self.shown_windows() if w != self.main and gui.find_all(w, "label", "Fern")),
                                      None), 10, "the script's table")
        self.assertTrue(self.running("Table"))
        self.velmora("velmora:///run?scriptName=Quick")
        gui.poll(lambda: not gui.showing(table), 10, "the table to close")
        gui.poll(lambda: os.path.exists(self.ran) and gui.file_text(self.ran) == "quick", 10, "Quick to run")
        gui.poll(lambda: not self.running("Table"), 10, "the table's tile to leave its running look")
        self.snapshot("routing-run-after-table.png")

    def test_a_new_request_closes_the_alert_sheet_or_date_picker_a_run_shows_and_the_run_hears_cancel(self):
        # The sheet, the alert, the date picker and the widget preview stayed over the list
        # or the script screen, and a choice in them reached no script.
        def sheet_shown():
            return gui.find_all(self.main, "menu item", "Pick")

        def window_shown(title):
            return lambda: [w for w in self.shown_windows() if gui.name(w) == title]

        def runs_quick():
            self.velmora("velmora:///run?scriptName=Quick")
            return lambda: gui.poll(lambda: os.path.exists(self.ran) and gui.file_text(self.ran) == "quick", 10,
                                    "Quick to run")

        def opens_weather():
            self.velmora("velmora:///open?scriptName=Weather")

            def check():
                self.wait_for_editor_of("Weather")
                self.close_script_screen()
            return check

        def is_refused():
            self.velmora("velmora:///nosuchpath")

            def check():
                alert = gui.window(self.app, "Could Not Open URL")
                gui.click(self.app, gui.find(alert, "push button", "OK"))
                gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
            return check

        cases = [
            ("velmora:///run?scriptName=Sheet", sheet_shown, runs_quick, "sheet -1"),
            ("velmora:///run?scriptName=Ask", window_shown("Ask Me"), opens_weather, "alert -1"),
            ("velmora:///run?scriptName=When", window_shown("Pick a Date"), is_refused, "Date picker was cancelled."),
            ("velmora:///run?scriptName=Glance", window_shown("Widget"), runs_quick, "widget closed"),
            # Run in the script screen, which the request closes.
            ("velmora:///run?scriptName=Sheet&openEditor=true", sheet_shown, runs_quick, "sheet -1"),
            ("velmora:///run?scriptName=When&openEditor=true", window_shown("Pick a Date"), runs_quick,
             "Date picker was cancelled."),
        ]
        for link, shown, request, ended in cases:
            with self.subTest(link=link, request=request.__name__):
                for path in (self.ran, self.ended):
                    if os.path.exists(path):
                        os.remove(path)
                self.velmora(link)
                gui.poll(shown, 10, "the run's window")
                self.snapshot("routing-window-of-a-run.png")
                check = request()
                gui.poll(lambda: not shown(), 10, "the run's window to close")
                self.assertEqual(gui.poll(lambda: os.path.exists(self.ended) and gui.file_text(self.ended), 10,
                                          "the run to hear the window go"), ended)
                check()
                self.assertFalse(shown(), "nothing of the run shows again")
                self.assertFalse(self.editors(), "no script screen is left open")

    def successful_runs(self):
        suite = os.path.join(self.home, "data", "velmora", "Library", "Preferences", "group.app.velmora.Velmora.gvariant")
        with open(suite, "rb") as f:
            values = GLib.Variant.new_from_bytes(GLib.VariantType.new("a{sv}"), GLib.Bytes.new(f.read()), False).unpack()
        return values.get("app.velmora.Velmora.AppEventsStore.scriptsSuccessfullyRunSinceLastReviewPrompt", 0)

    def test_every_successful_run_counts_towards_the_review_request(self):
        # Only the script screen's Run counted: tiles and links never did.
        before = self.successful_runs()
        gui.click(self.app, gui.find(self.grid, "push button", "Weather"))
        gui.poll(lambda: "sunny" in self.log_text(), 10, "Weather to run")
        gui.poll(lambda: not self.running("Weather"), 10, "Weather's tile to leave its running look")
        self.velmora("velmora:///run?scriptName=Quick")
        gui.poll(lambda: os.path.exists(self.ran) and gui.file_text(self.ran) == "quick", 10, "Quick to run")
        gui.poll(lambda: self.successful_runs() == before + 2, 10, "both runs counted")
        # A run that fails does not count.
        gui.poll(lambda: not self.running("Quick"), 10, "Quick's tile to leave its running look")
        self.velmora("velmora:///run?scriptName=Broken")
        alert = gui.window(self.app, "An Exception Occurred")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        self.assertEqual(self.successful_runs(), before + 2)

    def test_a_link_the_app_cannot_take_closes_the_script_screen_and_shows_over_the_list(self):
        for open_script in (lambda: self.velmora("velmora:///open?scriptName=Weather"),
                            lambda: gui.click(self.app, gui.find(self.grid, "push button", "Edit Weather"))):
            with self.subTest(open_script=open_script):
                open_script()
                self.wait_for_editor_of("Weather")
                self.velmora("velmora:///nosuchpath")
                alert = gui.window(self.app, "Could Not Open URL")
                gui.find(alert, "label", "The URL is not supported.")
                gui.poll(lambda: not self.editors(), 10, "the script screen to close")
                self.snapshot("routing-alert-over-the-list.png")
                gui.click(self.app, gui.find(alert, "push button", "OK"))
                gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
                gui.find(self.grid, "push button", "Weather")
                self.assertFalse(self.editors(), "the script screen stays closed")

    def test_a_script_file_from_elsewhere_closes_the_script_screen_and_shows_its_viewer(self):
        outside = os.path.join(self.home, "Import.js")
        with open(outside, "w") as f:
            f.write(HEADER + "log('imported')\n")
        gui.click(self.app, gui.find(self.grid, "push button", "Edit Weather"))
        self.wait_for_editor_of("Weather")
        self.velmora(outside)
        viewer = gui.window(self.app, "Import")
        self.assertEqual(gui.text(gui.find(viewer, "text", "Script source")), "log('imported')\n")
        gui.poll(lambda: not self.editors(), 10, "the script screen to close")
        self.snapshot("routing-viewer-over-the-list.png")

    def open_settings(self, name):
        self.velmora("velmora:///open?scriptName=%s&openSettings=true" % name)
        return gui.window(self.app, "Script Settings")

    def test_a_copy_made_in_a_scripts_settings_opens_with_rename_and_settings(self):
        before = set(os.listdir(self.scripts))
        gui.click(self.app, gui.find(self.open_settings("Weather"), "push button", "Duplicate Script"))
        gui.poll(lambda: len(set(os.listdir(self.scripts)) - before) == 1, 10, "the copy")
        (copy,) = set(os.listdir(self.scripts)) - before
        copy = copy[:-3]
        gui.poll(lambda: any(gui.text(t).endswith(self.sources["Weather"]) for t in self.editors()), 10,
                 "the copy in its script screen")
        # Its name renames it, as in the screen the list opens.
        rename = gui.poll(lambda: next((b for b in gui.find_all(self.main, "push button")
                                        if b.get_description() == "Rename Script"), None), 10, "the name button")
        self.assertEqual(gui.name(rename), copy)
        self.snapshot("routing-duplicate.png")
        # Its settings open from the toolbar and from Ctrl+, and are the copy's.
        gui.click(self.app, gui.find(self.main, "push button", "Script Settings"))
        settings = gui.window(self.app, "Script Settings")
        gui.find(settings, "label", "velmora:///run/" + copy.replace(" ", "%20"))
        gui.do_action(self.app, settings, "window.close")
        gui.poll(lambda: not gui.showing(settings), 10, "the settings to close")
        # Without a window manager the keyboard follows the pointer: rest it on the main window.
        e = self.main.get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height - 10, "abs")
        editor = self.editors()[0]
        gui.poll(lambda: editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")
        Atspi.generate_keyboard_event(CONTROL, None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(COMMA, None, Atspi.KeySynthType.PRESSRELEASE)
        Atspi.generate_keyboard_event(CONTROL, None, Atspi.KeySynthType.RELEASE)
        settings = gui.window(self.app, "Script Settings")
        gui.find(settings, "label", "velmora:///run/" + copy.replace(" ", "%20"))

    def test_settings_closed_with_the_share_menu_open_leave_nothing_behind(self):
        for attempt in range(3):
            settings = self.open_settings("Weather")
            gui.click(self.app, gui.find(settings, "push button", "Share"))
            gui.find(settings, "menu item", "Share JavaScript File")
            gui.do_action(self.app, settings, "window.close")
            gui.poll(lambda: not gui.showing(settings), 10, "the settings to close")
            self.close_script_screen()
        # Something after the closes that reaches the app and back: a new alert.
        self.velmora("velmora:///nosuchpath")
        gui.window(self.app, "Could Not Open URL")
        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertEqual([line for line in self.errors if "children left" in line or "CRITICAL" in line], [])

    def test_a_link_that_is_no_url_says_what_is_wrong_with_it(self):
        cases = [
            ("velmora:///run?scriptName=%00x", 'The URL holds "%00", the escape of a character no name or parameter can hold.'),
            ("velmora:///run?scriptName=%ZZ%", 'The URL is not valid: "%ZZ" is no escape. A "%" is followed by two '
                                                'hexadecimal digits; a "%" meant as itself is written "%25".'),
            ("velmora:///run?%%%%&&&===", 'The URL is not valid: "%%%" is no escape. A "%" is followed by two '
                                          'hexadecimal digits; a "%" meant as itself is written "%25".'),
            ("velmora:///run?scriptName=", 'The query parameter "scriptName" in the URL is empty.'),
        ]
        for url, message in cases:
            with self.subTest(url=url):
                self.velmora(url)
                alert = gui.window(self.app, "Could Not Open URL")
                gui.find(alert, "label", message)
                gui.click(self.app, gui.find(alert, "push button", "OK"))
                gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def test_shared_items_that_cannot_be_read_are_told_of_once(self):
        shared = os.path.join(self.home, "data", "velmora", "ActionExtension")
        os.makedirs(shared, exist_ok=True)
        with open(os.path.join(shared, "spec.json"), "w") as f:
            f.write("not the record of shared items")
        identifier = os.stat(os.path.join(self.scripts, "Weather.js")).st_ino
        self.velmora("velmora://action-extension/run?documentIdentifier=%d" % identifier)
        alert = gui.window(self.app, "Could Not Read Shared Items")
        gui.click(self.app, gui.find(alert, "push button", "Cancel"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        # A change in the scripts folder tried the request again, and failed again.
        with open(os.path.join(self.scripts, "New.js"), "w") as f:
            f.write("log('new')\n")
        gui.find(self.grid, "push button", "New")
        # A request of its own that shows once its answer is back.
        self.velmora("velmora:///nosuchpath")
        gui.window(self.app, "Could Not Open URL")
        self.assertEqual([gui.name(w) for w in self.shown_windows() if gui.name(w) == "Could Not Read Shared Items"], [])
        self.assertEqual(len([l for l in self.errors if l.startswith("velmora: cannot read the shared items")]), 1,
                         self.errors)

    def test_a_velmora_link_in_a_shown_page_leaves_the_page_as_it_was(self):
        # The page was replaced by "The URL was opened by the app.", which Share HTML then
        # offered. The link fills the page; a click on it also renames the page, which
        # says the click landed.
        gui.write_scripts(self.home, {"Link Page": (
            "await WebView.loadHTML('<title>Links</title><a href=\"velmora://x-callback-url/done\" "
            "onclick=\"document.title = \\'Clicked\\'\" style=\"display:block;height:100vh\">open the app</a>')\n")})
        self.velmora("velmora:///run?scriptName=Link%20Page")
        window = gui.poll(lambda: next((w for w in self.shown_windows() if gui.find_all(w, None, "Links")), None),
                          gui.scaled(30), "the page")
        box = gui.find(window, None, "Links").get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")
        gui.find(window, None, "Clicked")
        gui.click(self.app, gui.find(window, "push button", "Share"))
        gui.click(self.app, gui.find(window, "push button", "Share HTML"))
        sheet = gui.window(self.app, "Share")
        labels = [gui.name(label) for label in gui.find_all(sheet, "label")]
        self.assertTrue(any("open the app" in label for label in labels), labels)
        self.assertFalse(any("opened by the app" in label for label in labels), labels)
        self.snapshot("routing-page-after-app-link.png")

    def test_a_page_goes_on_drawing_after_a_velmora_link_in_it_was_clicked(self):
        # After the click the page's counter went on in the page, but the picture stayed
        # at the count of the click.
        gui.write_scripts(self.home, {"Ticking": (
            "await WebView.loadHTML(`<title>Ticks</title><a href='velmora://x-callback-url/done' "
            "onclick=\"document.title = 'Clicked'\" style='display:block;height:40vh'>open the app</a>"
            "<p id='t' style='font-size:80px'>tick 0</p><script>let n = 0; "
            "setInterval(() => { document.getElementById('t').textContent = 'tick ' + (++n) }, 250)</script>`)\n")})
        self.velmora("velmora:///run?scriptName=Ticking")
        window = gui.poll(lambda: next((w for w in self.shown_windows() if gui.find_all(w, None, "Ticks")), None),
                          gui.scaled(30), "the page")
        box = gui.find(window, None, "Ticks").get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 5, "b1c")
        gui.find(window, None, "Clicked")

        def picture():
            with open(gui.snapshot(BUS_NAME, OBJECT_PATH, "routing-page-ticking-after-a-link.png"), "rb") as f:
                return f.read()
        for attempt in range(3):
            first = picture()
            gui.poll(lambda: picture() != first, 10, "the page's picture to change after the click")


class NotificationClickTest(unittest.TestCase):
    """The app delivers the session's notifications (no resident runs); a click on one
whose link runs a script runs it in the app, where it may show what the app shows."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-routing-click-")
        self.env = gui.fresh_environment(self.home)
        self.out = os.path.join(self.home, "ran.txt")
        self.scripts = gui.write_scripts(self.home, {"Noted": (
            "FileManager.local().writeString(%s, config.runsInApp + ' ' + args.notification.title + ' ' + "
            "args.queryParameters.x)\n"
            "const a = new Alert(); a.title = 'From ' + args.notification.title; a.addAction('OK'); await a.present()\n"
            % json.dumps(self.out))})
        self.server = NotificationServer(self.env, os.path.join(self.home, "notifications.log"))
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        self.server.stop()

    def test_a_click_on_a_run_link_runs_the_script_in_the_app_with_the_notification(self):
        first = self.server.next_id()
        schedule = os.path.join(self.home, "schedule.js")
        with open(schedule, "w") as f:
            f.write('let n = new Notification(); n.title = "Water"\n'
                    'n.openURL = "velmora:///run/Noted?x=1"\n'
                    'await n.schedule()\n')
        subprocess.run([RUN_SCRIPT, schedule], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       timeout=gui.scaled(30))
        gui.poll(lambda: len(self.server.notify_lines()) == 1, 15, "the app to deliver the notification")
        self.server.click(first)
        # Alerts are not supported in notifications: this one shows over the app's list.
        alert = gui.window(self.app, "From Water", timeout=20)
        self.assertEqual(gui.file_text(self.out), "true Water 1")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "routing-notification-click.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")


load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main(verbosity=2)
