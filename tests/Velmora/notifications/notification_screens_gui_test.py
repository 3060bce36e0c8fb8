"""Script notifications as a user meets them, driven through the accessibility tree: from a
script's settings a weekly notification with an action and a sound is created, listed
pending there and in Notification.allPending() from a script, its time changed in the
schedule picker, and removed from the row's context menu, after which the list says it
is empty and no script sees it. A notification that cannot be edited is listed in its
own section, and the Delete key on its row removes it. A store damaged before the app
read it is left as it is by a script that schedules without the app (which says why), and
the app's list then keeps it aside and tells the user."""

import datetime
import json
import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi
from notification_server import NotificationServer

VELMORA = sys.argv.pop(1)
INTENTS = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"

PENDING = ("let p = await Notification.allPending()\n"
           "Speech.speak(JSON.stringify(p.map(n => [n.title, n.sound, n.actions.map(a => [a.title, a.url]),"
           " n.nextTriggerDate ? [n.nextTriggerDate.getDay(), n.nextTriggerDate.getHours(), n.nextTriggerDate.getMinutes()]"
           " : null, n.scriptName])))\n")


class NotificationScreensTest(unittest.TestCase):
    sources = {"Plants": "Speech.speak('watered')\n"}

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-notifications-")
        self.env = gui.fresh_environment(self.home)
        # A critical warning (a popover left on a row that went, say) ends the app.
        self.env["G_DEBUG"] = "fatal-criticals"
        gui.write_scripts(self.home, self.sources)
        # Notifications are allowed where the desktop has a notification server.
        self.server = NotificationServer(self.env, os.path.join(self.home, "notifications.log"))
        self.store = os.path.join(self.home, "data", "velmora", "Library", "UserNotifications.json")
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        self.server.stop()

    def pending(self):
        """What a script sees of the pending notifications."""
        done = subprocess.run([INTENTS], input=json.dumps({"intent": "RunScriptInlineIntent", "script": PENDING}),
                              env=self.env, capture_output=True, text=True, timeout=gui.scaled(30))
        response = json.loads(done.stdout)
        self.assertEqual(response.get("code"), 100, done.stdout + done.stderr)
        return json.loads(response["answer"])

    def activate_row(self, row):
        """A real click on the row (or check box): GTK 4.8 offers no action on them. Every window
        sits at +0+0 without a window manager, and the newest window is on top."""
        gui.check_not_blocked(self.app, row)
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
        box = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")

    def context_menu(self, window, row, item):
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
        box = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b3c")
        gui.click(self.app, gui.find(window, "menu item", item))

    def find_prefixed(self, root, role, prefix):
        return gui.poll(lambda: next((n for n in gui.find_all(root, role) if gui.name(n).startswith(prefix)), None), 10,
                        "a %s named %s…" % (role, prefix))

    def test_a_weekly_notification_from_the_settings_is_pending_edited_and_removed(self):
        subprocess.run([VELMORA, "velmora:///open?scriptName=Plants&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Notifications"))
        gui.find(settings, "label", "No Notifications")
        gui.click(self.app, gui.find(settings, "push button", "Add Notification"))

        # The editor comes with the script chosen; Save is there, the test row too.
        editor = gui.window(self.app, "Add Notification")
        gui.find(editor, "list item", "Plants")
        # The test row is one centred title, activated as a row.
        gui.find(editor, "list item", "Send Test Notification")
        # The rows' titles line up, whatever each row holds (a field, a picker, a button).
        def left(title):
            label = gui.find(editor, "label", title)
            gui.poll(lambda: label.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the %s row on screen" % title)
            return label.get_extents(Atspi.CoordType.WINDOW).x
        lefts = {title: left(title) for title in ("Title", "Subtitle", "Body", "Schedule", "Sound")}
        self.assertEqual(len(set(lefts.values())), 1, "the rows' titles start at %r" % lefts)
        # A caption's width follows its font's size (its height is the row's).
        caption_width = gui.find(editor, "label", "Title").get_extents(Atspi.CoordType.WINDOW).width
        gui.snapshot(BUS_NAME, OBJECT_PATH, "notifications-editor.png")
        gui.set_text(self.app, gui.find(editor, "text", "Title"), "Water the plants")

        # Weekly, next year, at 08:15.
        year = datetime.date.today().year + 1
        self.activate_row(self.find_prefixed(editor, "list item", "Schedule: "))
        # The frequencies are one group of choices; GTK 4.8 names each a check box and
        # gives it no action.
        weekly = gui.find(editor, "check box", "Weekly")
        self.activate_row(weekly)
        gui.poll(lambda: gui.states(weekly).contains(Atspi.StateType.CHECKED), 5, "Weekly chosen")
        gui.click(self.app, self.find_prefixed(editor, "push button", "Date: "))
        gui.find(editor, "spin button", "Year").get_value_iface().set_current_value(year)
        gui.find(editor, "spin button", "Hour").get_value_iface().set_current_value(8)
        gui.find(editor, "spin button", "Minute").get_value_iface().set_current_value(15)
        month = int(gui.find(editor, "spin button", "Month").get_value_iface().get_current_value())
        day = int(gui.find(editor, "spin button", "Day").get_value_iface().get_current_value())
        # A weekly notification fires on the weekday of its date (0 is Sunday, as in scripts).
        weekday = datetime.date(year, month, day).isoweekday() % 7
        gui.poll(lambda: "08:15" in gui.name(self.find_prefixed(editor, "push button", "Date: ")), 5, "the date row at 08:15")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "notifications-schedule.png")
        gui.click(self.app, gui.find(editor, "push button", "Back"))
        row = self.find_prefixed(editor, "list item", "Schedule: ")
        self.assertIn("Weekly", gui.name(row))
        self.assertIn("08:15", gui.name(row))

        # The sound: Popup, marked in the picker.
        gui.click(self.app, gui.find(editor, "push button", "Sound"))
        self.activate_row(gui.find(editor, "list item", "Popup"))
        gui.poll(lambda: gui.states(gui.find(editor, "list item", "Popup")).contains(Atspi.StateType.SELECTED), 5,
                 "the checkmark on Popup")
        gui.click(self.app, gui.find(editor, "push button", "Back"))
        gui.find(editor, "label", "Popup")

        # An action opening a page.
        gui.click(self.app, gui.find(editor, "push button", "Add Action"))
        url = gui.find(editor, "text", "URL")
        # The editor's own title field may still be listed under the action editor.
        gui.set_text(self.app, gui.find_all(editor, "text", "Title")[-1], "Open site")
        # The action editor's captions are in the notification editor's size.
        caption = gui.find_all(editor, "label", "Title")[-1]
        gui.poll(lambda: caption.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the caption on screen")
        self.assertEqual(caption.get_extents(Atspi.CoordType.WINDOW).width, caption_width)
        # A pasted URL with a query is taken apart: the base stays in the field, each pair
        # becomes a parameter row.
        gui.set_text(self.app, url, "https://example.com/plants?room=kitchen")
        gui.poll(lambda: gui.text(url) == "https://example.com/plants", 5, "the base URL alone in its field")
        self.assertEqual(gui.text(gui.find(editor, "text", "Name")), "room")
        self.assertEqual(gui.text(gui.find_all(editor, "text", "Value")[-1]), "kitchen")
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        gui.find(editor, "push button", "Open site")

        # A second action, moved above the first with Alt+Up.
        gui.click(self.app, gui.find(editor, "push button", "Add Action"))
        url = gui.find(editor, "text", "URL")
        gui.set_text(self.app, gui.find_all(editor, "text", "Title")[-1], "Later")
        gui.set_text(self.app, url, "velmora:///run?scriptName=Plants")
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        later = gui.find(editor, "push button", "Later")

        def focused():
            # Tab, as a keyboard user would, until the action has the focus.
            Atspi.generate_keyboard_event(0xFF09, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
            return gui.states(later).contains(Atspi.StateType.FOCUSED) or None
        gui.poll(focused, 10, "the focus on the action")
        # Alt held down, by key codes of the virtual display's keyboard (a key given by its
        # symbol is pressed and released at once): Alt_L 64, Up 111.
        Atspi.generate_keyboard_event(64, None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(111, None, Atspi.KeySynthType.PRESSRELEASE)
        Atspi.generate_keyboard_event(64, None, Atspi.KeySynthType.RELEASE)
        # GTK 4.8 lists rebuilt rows out of order to a screen reader: the order shows in
        # what a script sees once saved (below).
        gui.find(editor, "push button", "Later")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "notifications-editor.png")
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        gui.poll(lambda: not gui.showing(editor), 10, "the editor to close")

        # Pending, in the list and for a script.
        item = gui.find(settings, "list item", "Water the plants")
        gui.find(item, "label", "Weekly")
        self.assertEqual([n for n in gui.named_after_class(settings) if not n.startswith(("GtkScrollbar", "GtkRange"))], [])
        gui.snapshot(BUS_NAME, OBJECT_PATH, "notifications-list.png")
        pending = self.pending()
        self.assertEqual(len(pending), 1, pending)
        title, sound, actions, fires, script_name = pending[0]
        self.assertEqual((title, sound, actions, fires, script_name),
                         ("Water the plants", "popup", [["Later", "velmora:///run?scriptName=Plants"],
                                                        ["Open site", "https://example.com/plants?room=kitchen"]],
                          [weekday, 8, 15], None))

        # Its time changed: the edited notification replaces the old one.
        self.activate_row(item)
        editor = gui.window(self.app, "Edit Notification")
        self.activate_row(self.find_prefixed(editor, "list item", "Schedule: "))
        gui.click(self.app, self.find_prefixed(editor, "push button", "Date: "))
        gui.find(editor, "spin button", "Hour").get_value_iface().set_current_value(9)
        gui.poll(lambda: "09:15" in gui.name(self.find_prefixed(editor, "push button", "Date: ")), 5, "the date row at 09:15")
        gui.click(self.app, gui.find(editor, "push button", "Back"))
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        gui.poll(lambda: not gui.showing(editor), 10, "the editor to close")
        gui.poll(lambda: [(p[0], p[3][1:]) for p in self.pending()] == [("Water the plants", [9, 15])], 10,
                 "the notification at 09:15 alone")
        item = gui.find(settings, "list item", "Water the plants")

        # Removed from its menu: gone from the list and for scripts.
        self.context_menu(settings, item, "Remove")
        gui.find(settings, "label", "No Notifications")
        gui.poll(lambda: self.pending() == [], 10, "no pending notification")

    def scripts_notification_listed(self, texts):
        """Schedules, from a script, a daily notification for Plants with `texts` set and an
        argument that is not text (so it cannot be edited), and opens Plants' list of
        notifications; the settings window."""
        script = ("let n = new Notification(); " + texts + "; n.userInfo = {nested: {a: 1}}\n"
                  "n.openURL = 'velmora:///run?scriptName=Plants'\n"
                  "n.setDailyTrigger(7, 30, true); await n.schedule(); Speech.speak('ok')\n")
        done = subprocess.run([INTENTS], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script}),
                              env=self.env, capture_output=True, text=True, timeout=gui.scaled(30))
        self.assertEqual(json.loads(done.stdout).get("answer"), "ok", done.stdout + done.stderr)
        subprocess.run([VELMORA, "velmora:///open?scriptName=Plants&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Notifications"))
        return settings

    def test_a_notification_that_cannot_be_edited_is_listed_apart_and_the_delete_key_removes_it(self):
        # A script's own notification with an argument that is not text.
        settings = self.scripts_notification_listed("n.title = 'Complex'")
        gui.find(settings, "label", "These notifications were scheduled by a script and cannot be edited.")
        item = gui.find(settings, "list item", "Complex")
        gui.find(item, "label", "Daily")

        def focused_row():
            Atspi.generate_keyboard_event(0xFF09, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
            return gui.states(item).contains(Atspi.StateType.FOCUSED) or None
        gui.poll(focused_row, 10, "the row to take the focus")
        Atspi.generate_keyboard_event(0xFFFF, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.find(settings, "label", "No Notifications")
        gui.poll(lambda: self.pending() == [], 10, "no pending notification")

    def test_a_notification_without_a_title_starts_with_its_body(self):
        # A script may give its notification an empty title: the row starts with the body,
        # with no blank line above it, and a screen reader names it by the body.
        settings = self.scripts_notification_listed("n.title = ''; n.body = 'Water the plants'")
        item = gui.find(settings, "list item", "Water the plants")
        body = gui.find(item, "label", "Water the plants")
        gui.poll(lambda: body.get_extents(Atspi.CoordType.WINDOW).height > 0, 5, "the row laid out")
        top = item.get_extents(Atspi.CoordType.WINDOW).y
        # The row's own margin is all there is above the body (a blank line is some 20 px more).
        self.assertLessEqual(body.get_extents(Atspi.CoordType.WINDOW).y - top, 10)
        self.assertNotIn("", [gui.name(label) for label in gui.find_all(item, "label")])
        gui.snapshot(BUS_NAME, OBJECT_PATH, "notifications-without-title.png")

    def test_a_row_of_a_thousand_is_removed_from_its_menu_without_a_critical(self):
        # One notification scheduled by a script, then copied to a thousand in the store.
        script = ("let n = new Notification(); n.title = 'Many'; n.userInfo = {nested: {a: 1}}\n"
                  "n.openURL = 'velmora:///run?scriptName=Plants'\n"
                  "n.setDailyTrigger(7, 30, true); await n.schedule(); Speech.speak('ok')\n")
        done = subprocess.run([INTENTS], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script}),
                              env=self.env, capture_output=True, text=True, timeout=gui.scaled(30))
        self.assertEqual(json.loads(done.stdout).get("answer"), "ok", done.stdout + done.stderr)
        with open(self.store) as f:
            store = json.load(f)
        first = store["pending"][0]
        store["pending"] = [dict(first, identifier="many-%d" % i) for i in range(1000)]
        # Replaced in one rename, as the app writes it: the running app must never read
        # half a file (it would keep that aside as a store it cannot read).
        with open(self.store + ".new", "w") as f:
            json.dump(store, f)
        os.replace(self.store + ".new", self.store)

        subprocess.run([VELMORA, "velmora:///open?scriptName=Plants&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Notifications"))
        row = gui.find(settings, "list item", "Many", timeout=30)
        box = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b3c")
        # The menu comes after a thousand rows in the tree: searched past the usual bound.
        remove = gui.poll(lambda: next(iter(gui.find_all(settings, "menu item", "Remove", limit=100000)), None), 60,
                          "the menu")
        gui.click(self.app, remove)
        gui.poll(lambda: self.process.poll() is not None or len(self.pending()) == 999, 30, "999 pending notifications")
        # The list is rebuilt without the row, and the app is still there.
        gui.poll(lambda: self.process.poll() is not None or
                 len(gui.find_all(settings, "list item", "Many", limit=100000)) == 999, 90, "999 rows")
        self.assertIsNone(self.process.poll(), "the app ended")

    def test_without_a_notification_server_saving_says_so_and_an_edited_form_stays_open(self):
        subprocess.run([VELMORA, "velmora:///open?scriptName=Plants&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Notifications"))
        gui.click(self.app, gui.find(settings, "push button", "Add Notification"))
        editor = gui.window(self.app, "Add Notification")
        gui.set_text(self.app, gui.find(editor, "text", "Body"), "Water them")

        # Edited: Escape, the user's own close, leaves the form as it is.
        Atspi.generate_keyboard_event(0xFF1B, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.find(editor, "push button", "Save")
        self.assertTrue(gui.showing(editor))

        # Notifications are off without a server: the alert offers the settings; nothing
        # is scheduled and the form stays.
        self.server.stop()
        gui.click(self.app, gui.find(editor, "push button", "Save"))
        alert = gui.window(self.app, "Notifications Are Off")
        gui.find(alert, "push button", "Open Settings")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        self.assertEqual(gui.text(gui.find(editor, "text", "Body")), "Water them")
        self.server = NotificationServer(self.env, os.path.join(self.home, "notifications-2.log"))
        self.assertEqual(self.pending(), [])

        # Cancel leaves without asking.
        gui.click(self.app, gui.find(editor, "push button", "Cancel"))
        gui.poll(lambda: not gui.showing(editor), 10, "the editor to close")
        gui.find(settings, "label", "No Notifications")

    def test_a_store_damaged_before_the_app_read_it_is_left_by_a_headless_script_and_reported_by_the_app(self):
        # Damaged while the app is closed, before it reads the store again.
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        damaged = b'{"pending": [{"identifier": "water", "content": {"title": "Water the pl'
        os.makedirs(os.path.dirname(self.store), exist_ok=True)
        with open(self.store, "wb") as f:
            f.write(damaged)

        # A script run by the intents program schedules: refused, with the file and why,
        # and the file stays to the byte (nothing kept aside, nothing written over it).
        script = ("let n = new Notification(); n.title = 'Feed the cat'; n.setDailyTrigger(7, 30, true)\n"
                  "await n.schedule(); Speech.speak('scheduled')\n")
        done = subprocess.run([INTENTS, "--no-windows"], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script}),
                              env=self.env, capture_output=True, text=True, timeout=gui.scaled(30))
        response = json.loads(done.stdout)
        self.assertEqual(response.get("code"), 101, done.stdout + done.stderr)
        self.assertIn("The notifications in %s could not be read: it holds no notification store." % self.store,
                      response.get("errorMessage", ""))
        self.assertNotEqual(done.returncode, 0)
        with open(self.store, "rb") as f:
            self.assertEqual(f.read(), damaged)
        self.assertFalse(os.path.exists(self.store + ".unreadable"))

        # The app's list, when it reads the store, keeps it aside and tells the user where.
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "Notifications"))
        alert = gui.window(self.app, "Could Not Read the Scheduled Notifications", timeout=30)
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn(self.store + " could not be read", message)
        self.assertIn(self.store + ".unreadable", message)
        with open(self.store + ".unreadable", "rb") as f:
            self.assertEqual(f.read(), damaged)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.find(settings, "label", "No Notifications")
        # The store reads again: a script lists it, empty, instead of failing.
        self.assertEqual(self.pending(), [])


load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main()
