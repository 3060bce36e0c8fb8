"""Voice shortcuts as a user meets them, driven through the accessibility tree: a phrase
with an argument given to a script from its settings, the settings row showing it, the
phrase running the script through velmora-intents, the shortcut listed under its script
with its argument, changed from its context menu, and deleted there, after which the
phrase runs nothing and the list says it is empty; another script chosen in the script
picker, and a phrase another shortcut has refused with the reason; a run from the list
donated and suggested first, and both gone with the deleted script; a store damaged under
the running app left as it is by the next run's donation, then reported by the list,
which puts back the shortcut it read before; one damaged before a launch told of by the
list after a relaunch, once."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
INTENTS = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"


class VoiceShortcutsTest(unittest.TestCase):
    sources = {"Plants": "Speech.speak('watered the ' + (args.siriShortcutArguments.room || 'nothing'))\n",
               "Cat": "Speech.speak('fed the cat')\n", "Note": "log('noted')\n"}

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-shortcuts-")
        self.env = gui.fresh_environment(self.home)
        # A critical warning ends the app.
        self.env["G_DEBUG"] = "fatal-criticals"
        gui.write_scripts(self.home, self.sources)
        self.store = os.path.join(self.home, "data", "velmora", "Library", "VoiceShortcuts.json")
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def say(self, phrase):
        """What velmora-intents answers to the phrase, and its exit status."""
        # --no-windows: this test reads the answer; what the script shows is not its concern.
        done = subprocess.run([INTENTS, "--no-windows"], input=json.dumps({"intent": "RunVoiceShortcut", "phrase": phrase}),
                              env=self.env, capture_output=True, text=True, timeout=gui.scaled(30))
        return json.loads(done.stdout), done.returncode

    def stored(self):
        if not os.path.exists(self.store):
            return []
        with open(self.store) as f:
            return json.load(f).get("voiceShortcuts", [])

    def activate_row(self, row):
        """A real click on the row: GTK 4.8 offers no action on list rows. Every window
        sits at +0+0 without a window manager, and the settings window is on top."""
        gui.check_not_blocked(self.app, row)
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
        box = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")

    def context_menu(self, window, row, item):
        """Opens the row's menu with a real right click and picks `item`."""
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
        extents = row.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b3c")
        gui.click(self.app, gui.find(window, "menu item", item))

    def test_a_phrase_given_in_the_settings_runs_its_script_until_it_is_deleted(self):
        subprocess.run([VELMORA, "velmora:///open?scriptName=Plants&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Add to Siri"))

        # The add screen comes in a window of its own (Cancel closes it; there is no page to
        # go back to), with the script chosen and its name as the phrase.
        add = gui.window(self.app, "Add Shortcut")
        gui.find(add, "push button", "Cancel")
        gui.absent(add, "push button", "Back")
        gui.find(add, "list item", "Plants")
        phrase = gui.find(add, "text", "Phrase")
        self.assertEqual(gui.text(phrase), "Plants")
        gui.set_text(self.app, phrase, "Water the plants")
        gui.click(self.app, gui.find(add, "push button", "Add Argument"))
        gui.set_text(self.app, gui.find(add, "text", "Key"), "room")
        gui.set_text(self.app, gui.find(add, "text", "Value"), "kitchen")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "sirishortcuts-add.png")
        gui.click(self.app, gui.find(add, "push button", "Save"))
        gui.poll(lambda: not gui.showing(add), 5, "the add window to close")

        gui.poll(lambda: [(s["phrase"], s["intent"]) for s in self.stored()] ==
                 [("Water the plants", {"fileName": "Plants", "arguments": [{"key": "room", "value": "kitchen"}]})],
                 10, "the shortcut in the store")
        # Back in the settings, the row shows the phrase.
        gui.find(settings, "label", '"Water the plants"')
        row = gui.find(settings, "push button", "Shortcut")

        self.assertEqual(self.say("water the PLANTS"), ({"code": 100, "answer": "watered the kitchen"}, 0))

        # The list shows it under its script, with its argument.
        gui.click(self.app, row)
        gui.find(settings, "label", "Siri Shortcuts")
        item = gui.find(settings, "list item", '"Water the plants"')
        gui.find(item, "label", "room")
        gui.find(item, "label", "kitchen")
        gui.find(settings, "label", "Plants")
        self.assertEqual([n for n in gui.named_after_class(settings) if not n.startswith(("GtkScrollbar", "GtkRange"))], [])
        gui.snapshot(BUS_NAME, OBJECT_PATH, "sirishortcuts-list.png")

        # Changed from its menu: a new phrase, and the argument removed.
        self.context_menu(settings, item, "Edit")
        gui.find(settings, "label", "Edit Shortcut")
        phrase = gui.find(settings, "text", "Phrase")
        gui.poll(lambda: gui.text(phrase) == "Water the plants", 5, "the stored phrase")
        gui.set_text(self.app, phrase, "Water the garden")
        gui.click(self.app, gui.find(settings, "push button", "Remove Argument"))
        gui.absent(settings, "text", "Key")
        gui.click(self.app, gui.find(settings, "push button", "Save"))
        item = gui.find(settings, "list item", '"Water the garden"')
        self.assertEqual(self.say("water the garden"), ({"code": 100, "answer": "watered the nothing"}, 0))
        self.assertEqual(self.say("water the plants")[1], 1)

        # Deleted from its menu: gone from the list, the store and the phrase.
        self.context_menu(settings, item, "Delete")
        gui.find(settings, "label", "No Shortcuts")
        gui.poll(lambda: self.stored() == [], 10, "the store without the shortcut")
        self.assertEqual(self.say("water the garden"),
                         ({"code": 101, "errorMessage": "No voice shortcut has the phrase \u201cwater the garden\u201d."}, 1))

    def test_another_script_is_picked_and_a_phrase_taken_is_refused_with_a_reason(self):
        os.makedirs(os.path.dirname(self.store), exist_ok=True)
        with open(self.store, "w") as f:
            json.dump({"voiceShortcuts": [{"identifier": "A", "phrase": "Feed the cat",
                                           "intent": {"fileName": "Cat", "arguments": []}}]}, f)
        subprocess.run([VELMORA, "velmora:///open?scriptName=Plants&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Add to Siri"))
        add = gui.window(self.app, "Add Shortcut")

        # The picker marks the chosen script; choosing another closes it and the phrase,
        # still the script's name, follows.
        self.activate_row(gui.find(add, "list item", "Plants"))
        picker = gui.find(add, "list", "Choose Script")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "sirishortcuts-picker.png")
        self.assertTrue(gui.states(gui.find(picker, "list item", "Plants")).contains(Atspi.StateType.SELECTED))
        self.assertFalse(gui.states(gui.find(picker, "list item", "Cat")).contains(Atspi.StateType.SELECTED))
        self.activate_row(gui.find(picker, "list item", "Cat"))
        gui.find(add, "label", "Add Shortcut")
        gui.find(add, "list item", "Cat")
        phrase = gui.find(add, "text", "Phrase")
        gui.poll(lambda: gui.text(phrase) == "Cat", 5, "the phrase following the script")

        gui.set_text(self.app, phrase, "FEED THE CAT")
        gui.click(self.app, gui.find(add, "push button", "Save"))
        alert = gui.window(self.app, "Could Not Save the Shortcut")
        gui.find(alert, "label", "The phrase \u201cFEED THE CAT\u201d is already used by another shortcut.")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        self.assertEqual(len(self.stored()), 1)

        gui.set_text(self.app, phrase, "Feed the cat twice")
        gui.click(self.app, gui.find(add, "push button", "Save"))
        gui.poll(lambda: not gui.showing(add), 5, "the add window to close")
        gui.poll(lambda: [s["phrase"] for s in self.stored()] == ["Feed the cat", "Feed the cat twice"], 10,
                 "the second shortcut in the store")
        self.assertEqual(self.stored()[1]["intent"], {"fileName": "Cat", "arguments": []})
        self.assertEqual(self.say("feed the cat twice"), ({"code": 100, "answer": "fed the cat"}, 0))
        # Plants still has no phrase of its own.
        gui.find(settings, "push button", "Add to Siri")

        # Cat's settings lead to its two phrases; the Delete key on a row deletes it.
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")
        subprocess.run([VELMORA, "velmora:///open?scriptName=Cat&openSettings=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        settings = gui.window(self.app, "Script Settings")
        gui.find(settings, "label", '"Feed the cat"')
        gui.click(self.app, gui.find(settings, "push button", "Shortcut"))
        gui.find(settings, "list item", '"Feed the cat twice"')
        gui.find(settings, "list item", '"Feed the cat"')

        def focused_row():
            # Tab, as a keyboard user would, until one of the rows has the focus.
            Atspi.generate_keyboard_event(0xFF09, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
            return next((n for n in gui.find_all(settings, "list item") if gui.name(n).startswith('"Feed')
                         and gui.states(n).contains(Atspi.StateType.FOCUSED)), None)
        row = gui.poll(focused_row, 10, "a shortcut row to take the focus")
        deleted, kept = gui.name(row).strip('"'), {"Feed the cat", "Feed the cat twice"} - {gui.name(row).strip('"')}
        Atspi.generate_keyboard_event(0xFFFF, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.poll(lambda: [s["phrase"] for s in self.stored()] == list(kept), 10, "the store without " + deleted)
        gui.absent(settings, "list item", '"%s"' % deleted)
        gui.find(settings, "list item", '"%s"' % kept.pop())


    def test_a_run_from_the_list_is_donated_and_suggested_first_until_the_script_is_deleted(self):
        scripts = os.path.join(self.home, "data", "velmora", "Documents")
        inode = os.stat(os.path.join(scripts, "Cat.js")).st_ino

        def store(member):
            if not os.path.exists(self.store):
                return []
            with open(self.store) as f:
                return json.load(f).get(member, [])
        subprocess.run([VELMORA, "velmora:///run?scriptName=Cat"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.poll(lambda: [(d["identifier"], d["intent"]["fileName"]) for d in store("donations")] ==
                 [("run-script-interaction-%d" % inode, "Cat")], 10, "the run's donation")
        gui.poll(lambda: [s["fileName"] for s in store("suggestions")][:1] == ["Cat"], 10, "Cat suggested first")
        self.assertIn("Plants", [s["fileName"] for s in store("suggestions")])

        grid = gui.find(self.main, "table", "Scripts")
        tile = gui.find(grid, "push button", "Cat")
        gui.poll(lambda: tile.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the tile on screen")
        extents = tile.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b3c")
        gui.click(self.app, gui.find(self.main, "menu item", "Delete"))
        gui.click(self.app, gui.find(gui.window(self.app, "Delete Script"), "push button", "Delete"))
        gui.poll(lambda: store("donations") == [], 10, "the donation to go with the script")
        gui.poll(lambda: "Cat" not in [s["fileName"] for s in store("suggestions")], 10, "Cat out of the suggestions")

    def test_a_store_damaged_under_the_running_app_outlives_a_run_and_is_reported(self):
        # A shortcut the app has read: written before it starts, and seen in its list.
        self.tearDown()
        os.makedirs(os.path.dirname(self.store), exist_ok=True)
        shortcut = {"identifier": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "phrase": "Feed the cat",
                    "intent": {"fileName": "Cat", "arguments": []}}
        with open(self.store, "w") as f:
            json.dump({"voiceShortcuts": [shortcut], "donations": [], "suggestions": []}, f)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "Siri Shortcuts"))
        gui.find(settings, "list item", '"Feed the cat"')
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")

        # Damaged by another hand while the app runs (replaced in one rename). A run then
        # donates, a change of the store: refused, the file stays to the byte.
        damaged = b'{"voiceShortcuts": [{"identifier": "0F1E2D3C", "phrase": "Feed the c'
        with open(self.store + ".new", "wb") as f:
            f.write(damaged)
        os.replace(self.store + ".new", self.store)
        subprocess.run([VELMORA, "velmora:///run?scriptName=Note"], env=self.env, check=True, timeout=gui.scaled(20))
        log = gui.find(self.main, "text", "Run log")
        gui.poll(lambda: any(line.endswith("noted") for line in gui.text(log).splitlines()), 20, "the run's log line")
        with open(self.store, "rb") as f:
            self.assertEqual(f.read(), damaged)

        # The list, read again, tells once which file could not be read and where it was
        # kept, and puts back the shortcut it read before: the phrase runs its script again.
        settings, alert = self.open_list_and_read_kept_aside_alert(damaged)
        gui.find(settings, "list item", '"Feed the cat"')
        self.assertEqual(self.say("feed the cat"), ({"code": 100, "answer": "fed the cat"}, 0))

    def open_list_and_read_kept_aside_alert(self, damaged):
        """Opens the voice shortcuts from Settings, checks the alert names the unreadable
        store and where `damaged` was kept, and answers it; gives the settings window and
        the alert."""
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "Siri Shortcuts"))
        alert = gui.window(self.app, "Could Not Read the Voice Shortcuts", timeout=30)
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn(self.store + " could not be read", message)
        self.assertIn(self.store + ".unreadable", message)
        with open(self.store + ".unreadable", "rb") as f:
            self.assertEqual(f.read(), damaged)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        return settings, alert

    def test_a_store_damaged_before_a_launch_is_told_of_after_a_relaunch(self):
        # Damaged before the app started: the app kept it aside at start and wrote the
        # (empty) list read before in its place, but the notice lived in memory only. A
        # user who opened the list after a relaunch saw "No Shortcuts" and never the alert.
        self.tearDown()
        damaged = b'{"voiceShortcuts": [{"identifier": "0F1E2D3C", "phrase": "Feed the c'
        with open(self.store, "wb") as f:
            f.write(damaged)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.poll(lambda: os.path.exists(self.store + ".unreadable"), 20, "the store kept aside at start")
        notices = os.path.join(os.path.dirname(self.store), "KeptAsideNotices.json")
        gui.poll(lambda: os.path.exists(notices) and "voiceShortcuts" in gui.file_text(notices), 10,
                 "the notice to be kept")
        self.tearDown()

        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        settings, alert = self.open_list_and_read_kept_aside_alert(damaged)
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

        # Seen: the list shown again says nothing more.
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 5, "the settings to close")
        gui.click(self.app, gui.find(self.main, "push button", "Settings"))
        settings = gui.window(self.app, "Settings")
        gui.click(self.app, gui.find(settings, "push button", "Siri Shortcuts"))
        gui.find(settings, "label", "No Shortcuts")
        self.assertFalse([w for w in gui.windows(self.app)
                          if gui.showing(w) and gui.name(w) == "Could Not Read the Voice Shortcuts"])


load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main()
