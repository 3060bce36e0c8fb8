"""The scripts tab as a user meets it, driven through the accessibility tree: the folder's
scripts as tiles in order, the grid filling the window below its bar at any size while no
log shows; search narrowing and clearing, and saying when nothing
matched; a tap running a script in place with its log and end alert (bridges' warnings
and deprecations among its lines), runs from the list
reloading the widgets that show the script, a log of hostile lines shown whole and
bounded; rename, duplicate and delete from a tile's context menu changing the folder, a
rename also renaming the script in its scheduled notifications and a deletion removing
them; reordering by drag and drop kept across a restart; an outside run request running
the script, or opening it in its screen and running it there with the request's query
items; a shortcut continuing in the app giving a script it runs by name its texts and
parameter; the settings switch and the icon picker writing the script's header, its
category headers staying at the left edge while their glyphs scroll sideways; a name
longer than the rename field lets a user type kept until the user changes it; a name
starting with a dot keeping the script in the list; the script screen's name button
renaming the script; a refused rename saying why with an OK button; a rename keeping the
script's place in the order synced through the cloud folder; the run URL copied from its
row's menu without a note, and the outside launcher's import link from the settings and the
share menu; a copy saved from the share menu, or an
alert saying why not."""

import ctypes
import json
import os
import re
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
HINT = "Looking for Examples?"
# The time before each line of a log, as Show Timestamps (on unless turned off) shows it.
TIMESTAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: ")


def resize_window(title, width, height):
    """Resizes the app's top-level X window of that title as a window manager would
    (the display has none)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree", "-int"], capture_output=True, text=True, check=True,
                          timeout=gui.scaled(10)).stdout
    found = [(int(w) * int(h), int(xid)) for xid, w, h in
             re.findall(r"^\s*(\d+) \"%s\":.*?\s(\d+)x(\d+)\+" % re.escape(title), tree, re.M)]
    if not found:
        raise gui.GuiError("no X window %r" % title)
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    try:
        x11.XResizeWindow(ctypes.c_void_p(display), ctypes.c_ulong(max(found)[1]), width, height)
    finally:
        x11.XCloseDisplay(ctypes.c_void_p(display))


class ScriptListTest(unittest.TestCase):
    sources = {"Alpha": "log('alpha ran')\n",
               "Beta": "logError('bad'); log('between'); logError('worse')\n",
               "Gamma": "logError('hidden'); throw new Error('boom')\n"}

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-scriptlist-")
        self.env = gui.fresh_environment(self.home)
        self.scripts = gui.write_scripts(self.home, self.sources)
        self.launch()

    def launch(self, env=None):
        self.process, self.app, self.main = gui.launch(VELMORA, env or self.env)
        gui.close_whats_new(self.app, self.env)
        self.grid = gui.find(self.main, "table", "Scripts")
        gui.find(self.grid, "push button", "Gamma")

    def quit(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def tearDown(self):
        self.quit()

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def velmora(self, *arguments):
        subprocess.run([VELMORA, *arguments], env=self.env, check=True, timeout=gui.scaled(20))

    def tiles(self):
        """The names of the tiles shown, in grid order."""
        names = []
        for cell in gui.children(self.grid):
            buttons = [b for b in gui.find_all(cell, "push button") if not gui.name(b).startswith(("Edit ", "Close"))]
            if buttons:
                names.append(gui.name(buttons[0]))
        return names

    def cell_names(self):
        return [gui.name(cell) for cell in gui.children(self.grid)]

    def tile(self, name):
        return gui.find(self.grid, "push button", name)

    def contents(self, script_file):
        with open(os.path.join(self.scripts, script_file)) as f:
            return f.read()

    def header(self, script):
        # Saves keep the file (and its inode) and rewrite it in place, so a read can
        # meet a save half done: a file without its header lines reads as no header.
        lines = self.contents(script + ".js").split("\n")
        return lines[2] if len(lines) > 2 else ""

    def wait_for_body(self, script):
        """The save that wrote the header ends with the script's body as it was."""
        gui.poll(lambda: self.contents(script + ".js").endswith(self.sources[script]), 10,
                 "the body of %s unchanged after the header" % script)

    def put_script(self, name, source):
        """Writes a script into the folder whole, as a sync client would, and returns its tile."""
        staging = os.path.join(self.home, name + ".js")
        with open(staging, "w") as f:
            f.write(source)
        os.replace(staging, os.path.join(self.scripts, name + ".js"))
        return gui.find(self.grid, "push button", name)

    def log_text(self):
        """The run log's lines without the time before each."""
        lines = gui.text(gui.find(self.main, "text", "Run log")).split("\n")
        return "\n".join(TIMESTAMP.sub("", line, count=1) for line in lines)

    def run_ended(self, name):
        # The edit button is back once the tile has left its running look.
        return gui.find_all(self.grid, "push button", "Edit " + name)

    def context_menu(self, name, item):
        """Opens the tile's menu with a real right click and picks `item`."""
        tile = self.tile(name)
        gui.poll(lambda: tile.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the tile on screen")
        extents = tile.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b3c")
        gui.click(self.app, gui.find(self.main, "menu item", item))

    def alert(self, title):
        return gui.window(self.app, title)

    def acknowledge(self, title):
        """Presses OK on the alert of that title and waits until it is gone."""
        alert = self.alert(title)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def schedule_notifications(self, pending):
        """Starts a notification server and puts `pending` ({identifier: userInfo}) in the
        notification store as scheduled requests; returns a reader of the store's
        pending {identifier: userInfo}."""
        # Notifications are authorized while a notification server runs on the session bus.
        server = gui.start_dying_with_us(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"],
                                         env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait(timeout=gui.scaled(10))))
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "10", "org.freedesktop.Notifications"],
                       env=self.env, check=True, timeout=gui.scaled(20))
        store = os.path.join(self.home, "data", "velmora", "Library", "UserNotifications.json")

        def request(identifier, info):
            return {"identifier": identifier, "since": 0, "content": {"title": identifier, "userInfo": info},
                    "trigger": {"calendar": {"hour": 8, "minute": 0}, "repeats": True}}
        with open(store + ".tmp", "w") as f:
            json.dump({"pending": [request(i, info) for i, info in pending.items()], "delivered": []}, f)
        os.rename(store + ".tmp", store)

        def infos():
            with open(store) as f:
                return {p["identifier"]: p["content"]["userInfo"] for p in json.load(f)["pending"]}
        return infos

    def test_renaming_a_script_renames_it_in_its_scheduled_notifications(self):
        infos = self.schedule_notifications({
            "query": {"dev.velmora.openURL": "velmora:///run?scriptName=Alpha&x=1", "dev.velmora.scriptName": "Alpha"},
            "path": {"dev.velmora.openURL": "velmora:///run/Alpha"},
            "other": {"dev.velmora.openURL": "velmora:///run/Beta"}})

        self.context_menu("Alpha", "Rename")
        alert = self.alert("Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Delta One")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "Delta One.js")), 10, "Delta One.js")
        gui.poll(lambda: infos()["path"].get("dev.velmora.openURL") == "velmora:///run/Delta%20One", 10,
                 "the notifications to follow the new name")
        renamed = infos()
        self.assertEqual(renamed["query"]["dev.velmora.openURL"], "velmora:///run/Delta%20One")
        self.assertEqual(renamed["query"]["dev.velmora.scriptName"], "Delta One")
        self.assertEqual(renamed["other"]["dev.velmora.openURL"], "velmora:///run/Beta", "another script's stays")

    def test_deleting_a_script_removes_its_scheduled_notifications(self):
        group = "dev.velmora.actions.scheduleGroupIdentifier"
        infos = self.schedule_notifications({
            # Alpha's, in both run-link forms, two of them one group of selected days.
            "query": {"dev.velmora.openURL": "velmora:///run?scriptName=Alpha&x=1", "dev.velmora.scriptName": "Alpha"},
            "path": {"dev.velmora.openURL": "velmora:///run/Alpha"},
            "monday": {"dev.velmora.openURL": "velmora:///run/Alpha", group: "days"},
            "friday": {"dev.velmora.openURL": "velmora:///run/Alpha", group: "days"},
            # Another script's, and one whose name only begins alike, stay.
            "other": {"dev.velmora.openURL": "velmora:///run/Beta"},
            "alike": {"dev.velmora.openURL": "velmora:///run/Alpha%20Two"}})

        self.context_menu("Alpha", "Delete")
        gui.click(self.app, gui.find(self.alert("Delete Script"), "push button", "Delete"))
        gui.poll(lambda: not os.path.exists(os.path.join(self.scripts, "Alpha.js")), 10, "Alpha.js to go")
        gui.poll(lambda: "query" not in infos(), 10, "Alpha's notifications to go")
        self.assertEqual(infos(), {"other": {"dev.velmora.openURL": "velmora:///run/Beta"},
                                   "alike": {"dev.velmora.openURL": "velmora:///run/Alpha%20Two"}})

    def test_the_tab_names_the_list_once(self):
        # The tab says "Scripts"; the list's own bar does not say it again.
        tab = gui.find(self.main, "page tab", "Scripts")
        self.assertEqual(len(gui.find_all(tab, "label", "Scripts")), 1)
        self.assertEqual(len(gui.find_all(self.main, "label", "Scripts")), 1)

    def test_a_file_past_the_script_bound_is_listed_at_once_and_left_as_it_is(self):
        # A 3 GiB sparse file kept the list blank for about 40 seconds at full CPU, and was
        # then given a header, writing 3 GiB to disk.
        self.quit()
        huge = os.path.join(self.scripts, "Huge.js")
        with open(huge, "wb") as f:
            f.write(b"log('huge')\n")
        os.truncate(huge, 3 << 30)
        blocks = os.stat(huge).st_blocks
        self.launch()
        gui.find(self.grid, "push button", "Huge")
        self.assertEqual(os.stat(huge).st_size, 3 << 30)
        self.assertEqual(os.stat(huge).st_blocks, blocks)
        with open(huge, "rb") as f:
            self.assertEqual(f.read(12), b"log('huge')\n")

    def test_the_folder_shows_in_order_and_search_narrows_and_clears(self):
        tiles = self.tiles()
        mine = [t for t in tiles if t in self.sources]
        self.assertEqual(mine, ["Alpha", "Beta", "Gamma"])
        self.assertEqual(tiles[-1], HINT, "the gallery hint is the last tile")
        # A screen reader speaks each cell of the grid by its tile's name, not GTK's type,
        # and each glyph by its name, not by a private-use character of the icon font.
        self.assertEqual(self.cell_names(), tiles)
        glyphs = [gui.name(n) for n in gui.find_all(self.tile("Alpha"), "label")]
        self.assertIn("magic", glyphs)
        self.assertFalse([n for n in gui.find_all(self.grid, None) if re.search("[\ue000-\uf8ff]", gui.name(n))])
        self.snapshot("scriptlist-grid-light.png")

        gui.click(self.app, gui.find(self.main, "push button", "Search"))
        entry = gui.find(self.main, "entry", "Search scripts")
        # Three letters from the middle of the name, in the other letter case.
        gui.set_text(self.app, entry, "ETA")
        gui.poll(lambda: self.tiles() == ["Beta"], 5, "only Beta, without the hint")
        self.assertEqual(self.cell_names(), ["Beta"], "the cell took the name of the tile it now shows")
        gui.set_text(self.app, entry, "mm")
        gui.poll(lambda: self.tiles() == ["Gamma"], 5, "only Gamma")
        # A search without a match says so; the folder is not empty.
        gui.set_text(self.app, entry, "zzz")
        gui.find(self.main, "label", "No Results")
        self.assertFalse(gui.find_all(self.main, "label", "No scripts yet"))
        gui.set_text(self.app, entry, "")
        gui.poll(lambda: self.tiles() == tiles, 5, "every tile again with the hint")
        # The hidden note leaves the tree: a screen reader no longer finds it.
        gui.absent(self.main, "label", "No Results", timeout=5)

    def test_an_empty_list_says_what_to_do_and_its_button_starts_a_script(self):
        # Every script gone and the gallery hint closed: nothing is left to show.
        for name in os.listdir(self.scripts):
            if name.endswith(".js"):
                os.remove(os.path.join(self.scripts, name))
        gui.poll(lambda: self.tiles() == [HINT], 10, "only the gallery hint")
        close = next(b for b in gui.find_all(self.grid, "push button") if gui.name(b).startswith("Close"))
        gui.click(self.app, close)
        gui.find(self.main, "label", "No scripts yet")
        description = gui.poll(lambda: next((n for n in gui.find_all(self.main, "label")
                                              if gui.name(n).startswith("Press + to write a script")), None),
                               10, "the empty list's description")
        for place in ("Gallery", "Getting Started"):
            self.assertIn(place, gui.name(description))
        self.snapshot("scriptlist-empty.png")
        # Its button (beside the description, not the header's +) makes a new script and opens it.
        gui.click(self.app, gui.find(description.get_parent(), "push button", "New Script"))
        gui.find(self.main, "text", "Script editor", timeout=15)
        gui.poll(lambda: [n for n in os.listdir(self.scripts) if n.endswith(".js")], 10, "the new script's file")

    def test_the_grid_fills_the_window_below_the_bar_whenever_no_log_shows(self):
        # The log below the grid, hidden with nothing in it, kept half the window blank
        # from the first start: its view's expansion reached the hidden revealer.
        scroller = self.grid.get_parent()
        add = gui.find(self.main, "push button", "New Script")  # in the list's bar

        def box(node):
            return node.get_extents(Atspi.CoordType.WINDOW)

        def fills():
            window, grid, bar = box(self.main), box(scroller), box(add)
            return grid.y + grid.height == window.y + window.height and 0 <= grid.y - (bar.y + bar.height) <= 12

        def state():
            return "window %s, grid %s, bar button %s" % tuple((b.x, b.y, b.width, b.height) for b in
                                                              (box(self.main), box(scroller), box(add)))
        gui.poll(fills, 10, state)
        for width, height in [(900, 630), (530, 900)]:
            before = box(self.main)
            resize_window("Velmora", width, height)
            gui.poll(lambda: (box(self.main).width, box(self.main).height) != (before.width, before.height), 10,
                     "the window resized to %dx%d" % (width, height))
            gui.poll(fills, 10, state)
        self.snapshot("scriptlist-grid-fills.png")

        # A run's log takes its own height below the grid; closed, the grid fills again.
        gui.click(self.app, self.tile("Alpha"))
        gui.poll(lambda: "alpha ran" in self.log_text(), 10, "the log line")
        log = gui.find(self.main, "text", "Run log")
        gui.poll(lambda: box(scroller).y + box(scroller).height <= box(log).y, 10, state)
        self.assertGreater(box(scroller).height, box(log).height, "the grid keeps most of the window")
        gui.poll(lambda: self.run_ended("Alpha"), 10, "the run to end")
        gui.click(self.app, gui.find(self.main, "push button", "Close Log"))
        gui.poll(fills, 10, state)

        # A run that logs nothing shows no log, also right after one whose log showed.
        staging = os.path.join(self.home, "Quiet.js")
        with open(staging, "w") as f:
            f.write("let quiet = 1\n")
        os.replace(staging, os.path.join(self.scripts, "Quiet.js"))
        quiet = gui.find(self.grid, "push button", "Quiet", timeout=10)
        gui.click(self.app, self.tile("Alpha"))
        gui.poll(lambda: not fills() and "alpha ran" in self.log_text(), 10, "Alpha's log to show")
        gui.poll(lambda: self.run_ended("Alpha"), 10, "the run to end")
        gui.click(self.app, quiet)
        gui.poll(fills, 10, state)

    def test_a_tap_runs_in_place_and_shows_the_log_and_the_end_alert(self):
        gui.click(self.app, self.tile("Beta"))
        alert = self.alert("The Script Logged Errors")
        gui.find(alert, "label", "bad\nworse")
        self.assertIn("between", self.log_text())
        self.assertIn("worse", self.log_text())
        self.snapshot("scriptlist-run-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

        # A thrown exception shows only its message, not the error lines before it.
        gui.click(self.app, self.tile("Gamma"))
        alert = self.alert("An Exception Occurred")
        labels = [gui.name(l) for l in gui.find_all(alert, "label")]
        self.assertTrue(any("boom" in l for l in labels), labels)
        self.assertFalse(any("hidden" in l for l in labels), labels)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        # The log keeps the error that ended the run, under a heading naming the script.
        self.assertEqual(self.log_text().split("\n"), ["hidden", "Error on line 1:36: boom"])
        gui.find(self.main, "label", "Log: Gamma")

        # Information lines only: the log shows them, no alert comes.
        gui.click(self.app, self.tile("Alpha"))
        gui.poll(lambda: "alpha ran" in self.log_text(), 10, "the log line")
        gui.poll(lambda: self.run_ended("Alpha"), 10, "the run to end")
        self.snapshot("scriptlist-run-log.png")
        self.assertEqual([gui.name(w) for w in gui.windows(self.app) if gui.showing(w)], ["Velmora"])


    def test_an_end_alert_shows_every_line_of_its_message(self):
        # The label of a message that wraps to four lines in the alert was given room for
        # three: the last line was cut off.
        message = ("Sending mails is not supported on this device. Make sure you have at least one e-mail "
                   "account enabled in the system settings.")
        staging = os.path.join(self.home, "Mailer.js")
        with open(staging, "w") as f:
            f.write("throw new Error(%s)\n" % json.dumps(message))
        os.replace(staging, os.path.join(self.scripts, "Mailer.js"))
        gui.click(self.app, gui.find(self.grid, "push button", "Mailer"))
        alert = self.alert("An Exception Occurred")
        label = gui.poll(lambda: next((l for l in gui.find_all(alert, "label") if message in gui.name(l)), None), 10,
                         "the message")
        # The label is laid out for all its lines; what shows of it must hold all of it.
        box = label.get_extents(Atspi.CoordType.WINDOW)
        pane = label.get_parent()
        while gui.role(pane) != "scroll pane":
            pane = pane.get_parent()
        seen = pane.get_extents(Atspi.CoordType.WINDOW)
        self.assertGreaterEqual(box.y, seen.y)
        self.assertLessEqual(box.y + box.height, seen.y + seen.height, "the label's last line cut off")
        self.snapshot("scriptlist-exception-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def test_the_log_shows_every_line_of_a_hostile_run_and_the_window_stays_usable(self):
        # A NUL, a broken surrogate and escape sequences; a line of megabytes. GTK refuses
        # text with a NUL outright, and lays a paragraph out whole.
        staging = os.path.join(self.home, "Noisy.js")
        with open(staging, "w") as f:
            f.write("log('a\\u0000b \\ud800 \\u001b[31mred\\u001b[0m'); log('x'.repeat(5000000)); "
                    "logError('y'.repeat(30000)); log('last')\n")
        os.replace(staging, os.path.join(self.scripts, "Noisy.js"))
        gui.click(self.app, gui.find(self.grid, "push button", "Noisy"))
        alert = self.alert("The Script Logged Errors")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: self.run_ended("Noisy"), 10, "the run to end")
        self.assertEqual(self.log_text().split("\n"), [
            "a\ufffdb \ufffd \x1b[31mred\x1b[0m",
            "x" * 20000 + " … (4980000 more characters)",
            "y" * 20000 + " … (10000 more characters)",
            "last"])
        self.snapshot("scriptlist-hostile-log.png")

    def test_warnings_of_bridges_and_deprecations_show_in_the_log_in_their_place(self):
        # Lines no log function of the script wrote: a file that does not exist, a
        # deprecated member; and a line logged through the global object's console.
        staging = os.path.join(self.home, "Reader.js")
        with open(staging, "w") as f:
            f.write("let f = FileManager.local()\n"
                    "log(f.readString(f.joinPath(f.documentsDirectory(), 'missing.txt')))\n"
                    "log(args.all.length); globalThis.console.log('through the global object')\n")
        os.replace(staging, os.path.join(self.scripts, "Reader.js"))
        gui.click(self.app, gui.find(self.grid, "push button", "Reader"))
        gui.poll(lambda: self.run_ended("Reader"), 10, "the run to end")
        expected = [
            "missing.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.",
            "null",
            "args.all was deprecated in version 1.3. Instead of relying on this property, access the array "
            "containing the data type you are interested in.",
            "0",
            "through the global object"]
        gui.poll(lambda: self.log_text().split("\n") == expected, 10,
                 lambda: "the log's lines (it shows %r)" % self.log_text())
        # Warnings are no errors: no alert comes.
        self.assertEqual([gui.name(w) for w in gui.windows(self.app) if gui.showing(w)], ["Velmora"])

    def test_a_deprecated_console_call_shows_between_the_lines_around_it(self):
        # The notice comes where the script called for it, not after the lines that
        # followed the call.
        gui.click(self.app, self.put_script("Older", "log('a'); console.logError('b'); log('c')\n"))
        self.acknowledge("The Script Logged Errors")
        expected = ["a", "console.logError was deprecated in version 1.3. Use console.error(message) instead.", "b", "c"]
        gui.poll(lambda: self.log_text().split("\n") == expected, 10,
                 lambda: "the log's lines (it shows %r)" % self.log_text())

    def log_bar(self):
        """The value of the bar beside the run log that moves through all of its lines."""
        log = gui.find(self.main, "text", "Run log")
        seen = log.get_extents(Atspi.CoordType.WINDOW)

        def beside():
            for bar in gui.find_all(self.main, "scroll bar"):
                box = bar.get_extents(Atspi.CoordType.WINDOW)
                if box.height > box.width and abs(box.x - (seen.x + seen.width)) <= 2 and box.y <= seen.y + seen.height:
                    return bar
            return None
        bar = gui.poll(beside, 10, "the bar beside the log")
        return next(n.get_value_iface() for n in [bar] + gui.find_all(bar) if n.get_value_iface())

    def test_a_flood_of_lines_leaves_the_window_answering_and_keeps_every_line(self):
        # A script that logs a hundred thousand lines as it goes. An empty first line
        # vanished once: the next line was put on the same line.
        total = 100000
        source = ("log(''); log('after')\n"
                  "for (let b = 0; b < 100; b++) {\n"
                  "  for (let i = 0; i < 1000; i++) log('line ' + (b * 1000 + i))\n"
                  "  await new Promise(resolve => Timer.schedule(20, false, resolve))\n"
                  "}\n"
                  "log('')\n")
        gui.click(self.app, self.put_script("Flood", source))
        numbers = re.compile(r"^line (\d+)$", re.M)

        # While it runs the window answers: its log is read, showing the lines so far, and
        # a picture of it is taken, before the run ends (half of it, fifty turns of 20 ms
        # at the least, is still to come).
        def partly_shown():
            found = [int(n) for n in numbers.findall(self.log_text())]
            return found and 0 < found[-1] < total // 2 and found
        shown = gui.poll(partly_shown, 30, "the log to show part of the flood")
        self.snapshot("scriptlist-log-flood.png")
        self.assertFalse(self.run_ended("Flood"), "the window answered only after the run")
        # The text holds the latest lines in order, not the whole flood.
        self.assertEqual(shown, list(range(shown[0], shown[-1] + 1)))
        self.assertLess(len(shown), 1000)

        gui.poll(lambda: self.run_ended("Flood"), 60, "the run to end")
        gui.poll(lambda: self.log_text().endswith("line %d\n" % (total - 1)), 10, "the last line")
        # The bar beside the log reaches every line: the first ones, one in the middle, and
        # the last again.
        value = self.log_bar()
        value.set_current_value(value.get_minimum_value())
        gui.poll(lambda: self.log_text().startswith("\nafter\nline 0\nline 1\n"), 10,
                 lambda: "the first lines (the log starts %r)" % self.log_text()[:40])
        value.set_current_value(50002)
        gui.poll(lambda: self.log_text().startswith("line 50000\nline 50001\n"), 10,
                 lambda: "the middle lines (the log starts %r)" % self.log_text()[:40])
        # The wheel goes on past the first of the lines the text holds, to the ones before.
        log = gui.find(self.main, "text", "Run log").get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(log.x + log.width // 2, log.y + log.height // 2, "b4c")
        gui.poll(lambda: self.log_text().startswith("line 49997\nline 49998\nline 49999\nline 50000\n"), 10,
                 lambda: "the lines before (the log starts %r)" % self.log_text()[:40])
        value.set_current_value(value.get_maximum_value())
        gui.poll(lambda: self.log_text().endswith("line %d\n" % (total - 1)), 10,
                 lambda: "the last lines (the log ends %r)" % self.log_text()[-40:])
        self.snapshot("scriptlist-log-flood-end.png")

    def test_the_run_log_reads_as_the_script_screens_and_follows_its_latest_line(self):
        gui.click(self.app, self.put_script("Many", "for (let i = 0; i < 199; i++) log('line ' + i); logError('the last line')\n"))
        self.acknowledge("The Script Logged Errors")
        log = gui.find(self.main, "text", "Run log")
        gui.poll(lambda: self.log_text().endswith("the last line"), 10, "the last line")
        # Each line after its time, with Show Timestamps on, as in the script screen.
        lines = gui.text(log).split("\n")
        self.assertEqual(len(lines), 200)
        self.assertEqual([line for line in lines if not TIMESTAMP.match(line)], [])
        # The latest line is in view, not the first ones.
        text = log.get_text_iface()

        def last_line():
            return text.get_character_extents(text.get_character_count() - 1, Atspi.CoordType.WINDOW)

        def last_line_in_view():
            box, last = log.get_extents(Atspi.CoordType.WINDOW), last_line()
            return last.height > 0 and box.y <= last.y and last.y + last.height <= box.y + box.height
        gui.poll(last_line_in_view, 10, "the last line in view")
        # In the error colour of the script screen's log: red ink on the line.
        png = gui.snapshot(BUS_NAME, OBJECT_PATH, "scriptlist-run-log-follows.png")
        image = GdkPixbuf.Pixbuf.new_from_file(png)
        pixels, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
        last, box = last_line(), log.get_extents(Atspi.CoordType.WINDOW)
        red = 0
        for y in range(last.y, last.y + last.height):
            for x in range(box.x, box.x + box.width):
                r, g, b = pixels[y * stride + x * channels:y * stride + x * channels + 3]
                red += r > 120 and r > g + 60 and r > b + 60
        self.assertGreater(red, 20, "no red ink on the error line")

    def keys(self, modifiers, key):
        """Presses keys by their X key codes, so held modifiers stay held."""
        for m in modifiers:
            Atspi.generate_keyboard_event(m, None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(key, None, Atspi.KeySynthType.PRESSRELEASE)
        for m in reversed(modifiers):
            Atspi.generate_keyboard_event(m, None, Atspi.KeySynthType.RELEASE)

    def test_numbered_key_commands_run_and_open_the_shown_tiles(self):
        # X key codes of Xvfb's default keyboard: Control_L, Alt_L, and the digits 2 and 3.
        control, alt, two, three = 37, 64, 11, 12
        # Without a window manager the keyboard follows the pointer: rest it on the grid.
        e = self.grid.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(e.x + e.width - 5, e.y + e.height - 5, "abs")
        # Ctrl+Alt+2 runs the second tile in place, as a tap would.
        self.keys([control, alt], two)
        alert = self.alert("The Script Logged Errors")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        gui.poll(lambda: self.run_ended("Beta"), 10, "the run to end")
        # Ctrl+3 opens the third tile in the script screen without running it.
        self.keys([control], three)
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith(self.sources["Gamma"]), 5, "Gamma's source")
        # Back in the list, its log has not heard of Gamma.
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.absent(self.main, "text", "Script editor")
        self.assertNotIn("boom", self.log_text())

    def test_runs_from_the_list_reload_the_widgets_that_show_the_script(self):
        library = os.path.join(self.home, "data", "velmora", "Library")
        reloads = os.path.join(library, "WidgetReloads.json")
        with open(os.path.join(library, "Widgets.json"), "w") as f:
            json.dump([{"family": "small", "script": "Alpha"}, {"family": "medium", "script": "Gamma"}], f)
        # A script no widget shows asks for no reload.
        self.velmora("velmora:///run?scriptName=Beta")
        self.acknowledge("The Script Logged Errors")
        gui.poll(lambda: self.run_ended("Beta"), 10, "Beta's run to end")
        self.assertFalse(os.path.exists(reloads))
        # A tap, and a URL, each reload once their run ended; so does a run ending in an exception.
        for start, name in ((lambda: gui.click(self.app, self.tile("Alpha")), "Alpha"),
                            (lambda: self.velmora("velmora:///run?scriptName=Alpha"), "Alpha"),
                            (lambda: gui.click(self.app, self.tile("Gamma")), "Gamma")):
            if os.path.exists(reloads):
                os.remove(reloads)
            start()
            if name == "Gamma":
                self.acknowledge("An Exception Occurred")
            gui.poll(lambda: os.path.exists(reloads), 10, "a reload request after %s ran" % name)
            with open(reloads) as f:
                self.assertEqual(json.load(f)["kind"], "RunScriptWidget")
            gui.poll(lambda: self.run_ended(name), 10, "the run to end")

    def test_an_outside_run_request_runs_the_script_in_the_list(self):
        self.velmora("velmora:///run?scriptName=Beta")
        alert = self.alert("The Script Logged Errors")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        self.assertIn("between", self.log_text())
        # Not opened in the editor.
        self.assertFalse(gui.find_all(self.main, "text", "Script editor"))
        # A name that is not listed does nothing now (it waits for the list).
        self.velmora("velmora:///run?scriptName=beta")
        self.assertFalse(gui.find_all(self.main, "text", "Script editor"))

    def test_an_outside_run_request_with_open_editor_runs_the_script_in_its_screen(self):
        # Put in place whole, so the folder's watcher never meets the file half written.
        staging = os.path.join(self.home, "Echo.js")
        source = "log('echo ' + JSON.stringify(args.queryParameters) + ' ' + config.runsFromHomeScreen)\n"
        with open(staging, "w") as f:
            f.write(source)
        os.replace(staging, os.path.join(self.scripts, "Echo.js"))
        gui.find(self.grid, "push button", "Echo")
        for url, line in [
                ("velmora:///run/Echo?openEditor=1&city=Oslo",
                 'echo {"city":"Oslo","openEditor":"1"} false'),
                ("velmora:///runFromHomeScreen?scriptName=Echo&openEditor=true",
                 'echo {"openEditor":"true","scriptName":"Echo"} true')]:
            with self.subTest(url=url):
                self.velmora(url)
                editor = gui.find(self.main, "text", "Script editor")
                gui.poll(lambda: gui.text(editor).endswith(source), 5, "Echo's source")
                # The log is read out once the drawer shows it: the log button opens it.
                gui.click(self.app, gui.find(self.main, "push button", "1 log lines", timeout=10))
                log = gui.find(self.main, "text", "Log")
                gui.poll(lambda: line in gui.text(log), 10, "the run's line in the script screen's log")
                # The script ran in its screen, not in the list (whose log shows once the
                # screen closes).
                gui.click(self.app, gui.find(self.main, "push button", "Done"))
                gui.absent(self.main, "text", "Script editor")
                self.assertNotIn("echo", self.log_text())

    def test_a_shortcut_continuing_in_the_app_gives_a_script_run_by_name_its_inputs(self):
        staging = os.path.join(self.home, "Inputs.js")
        with open(staging, "w") as f:
            f.write("log('inputs ' + JSON.stringify([args.plainTexts, args.shortcutParameter]))\n")
        os.replace(staging, os.path.join(self.scripts, "Inputs.js"))
        gui.find(self.grid, "push button", "Inputs")
        activity = {"interaction": {"intent": {
            "intent": "ParameterizedRunScriptIntent", "fileName": "Inputs", "texts": ["hi"],
            "parameter": [{"typeIdentifier": "public.json", "data": "eyJuIjogNDJ9"}]}}}
        path = os.path.join(self.home, "shortcut-activity.json")
        with open(path, "w") as f:
            json.dump(activity, f)
        self.velmora("--continue-activity=" + path)
        gui.poll(lambda: 'inputs [["hi"],{"n":42}]' in self.log_text(), 10, "the run's inputs in the log")

    def test_rename_duplicate_and_delete_from_the_context_menu_change_the_folder(self):
        self.context_menu("Alpha", "Rename")
        alert = self.alert("Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Delta")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "Delta.js")), 10, "Delta.js")
        self.assertFalse(os.path.exists(os.path.join(self.scripts, "Alpha.js")))
        gui.poll(lambda: "Delta" in self.tiles() and "Alpha" not in self.tiles(), 10, "the renamed tile")

        before = set(os.listdir(self.scripts))
        self.context_menu("Beta", "Duplicate")
        gui.poll(lambda: len(set(os.listdir(self.scripts)) - before) == 1, 10, "the copy")
        (copy,) = set(os.listdir(self.scripts)) - before
        self.assertTrue(copy.startswith("Beta") and copy.endswith(".js"), copy)
        # The copy is filled after it is claimed: wait for its whole text.
        gui.poll(lambda: self.contents(copy).endswith(self.sources["Beta"]), 10, "the copy's text")
        # The copy opens in the script screen.
        # The button is in the tree as soon as the screen is pushed, but GTK drops a click
        # on a button it has not drawn yet (no user could press it): press it again then.
        gone = lambda: not gui.find_all(self.main, "push button", "Done")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        try:
            gui.poll(gone, 3, "the script screen to close")
        except gui.GuiError:
            gui.click(self.app, gui.find(self.main, "push button", "Done"))
            gui.poll(gone, 10, "the script screen to close")
        gui.poll(lambda: copy[:-3] in self.tiles(), 10, "the copy's tile")

        self.context_menu("Gamma", "Delete")
        alert = self.alert("Delete Script")
        gui.click(self.app, gui.find(alert, "push button", "Delete"))
        gui.poll(lambda: not os.path.exists(os.path.join(self.scripts, "Gamma.js")), 10, "Gamma.js to go")
        gui.poll(lambda: "Gamma" not in self.tiles(), 10, "Gamma's tile to go")

    def save_copy_through_the_share_menu(self, name, destination):
        """Shares `name`'s JavaScript file and types `destination` into the chooser."""
        self.context_menu(name, "Share")
        gui.click(self.app, gui.find(self.main, "menu item", "Share JavaScript File"))
        # GTK's chooser is a window with a role of its own ("file chooser").
        chooser = gui.poll(lambda: next((w for w in gui.children(self.app) if gui.name(w) == "Save As…"), None), 10,
                           "the Save As chooser")
        # Typing "/" opens the chooser's location field; the rest of the path goes into it
        # once it is there, and Return saves.
        Atspi.generate_keyboard_event(0, "/", Atspi.KeySynthType.STRING)
        location = gui.poll(lambda: next((t for t in gui.find_all(chooser, "text") if gui.text(t).startswith("/")), None),
                            10, "the location field")
        gui.set_text(self.app, location, destination)
        Atspi.generate_keyboard_event(0xff0d, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)

    def test_a_copy_saved_from_the_share_menu_lands_where_picked_or_says_why_not(self):
        saved = os.path.join(self.home, "Alpha copy.js")
        self.save_copy_through_the_share_menu("Alpha", saved)
        gui.poll(lambda: os.path.exists(saved) and self.contents(saved) == self.contents("Alpha.js"), 10, "the saved copy")
        # A place that takes no files, even from root: the user hears why, rather than
        # finding nothing there.
        refused = "/proc/Alpha.js"
        self.save_copy_through_the_share_menu("Alpha", refused)
        alert = self.alert("Could Not Save Copy")
        self.assertIn(refused, " ".join(gui.name(label) for label in gui.find_all(alert, "label")))
        self.assertFalse(os.path.exists(refused))
        self.snapshot("scriptlist-copy-not-saved.png")
        gui.click(self.app, gui.find(alert, "push button", "Cancel"))

    def test_a_name_longer_than_a_typed_one_may_be_is_kept_until_the_user_changes_it(self):
        # Other programs give scripts names of any length; typing in the rename field is
        # what is limited to 30 characters.
        long_name = "Weekly report for the whole team, sent on Mondays"
        with open(os.path.join(self.scripts, long_name + ".js"), "w") as f:
            f.write(self.sources["Alpha"])
        gui.poll(lambda: long_name in self.tiles(), 10, "the long name's tile")
        self.context_menu(long_name, "Rename")
        alert = self.alert("Rename Script")
        self.assertEqual(gui.text(gui.find(alert, "text", "Name")), long_name)
        gui.click(self.app, gui.find(alert, "push button", "Rename"))  # unchanged: nothing to do
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

        self.context_menu(long_name, "Rename")
        alert = self.alert("Rename Script")
        field = gui.find(alert, "text", "Name")
        for entered, shown in (("A" * 31, ""), ("A" * 255, ""), ("B" * 30, "B" * 30)):
            gui.set_text(self.app, field, entered)
            self.assertEqual(gui.text(field), shown, "%d characters entered" % len(entered))
            if shown != entered:
                # The field alone would leave the user guessing: the alert says why.
                gui.find(alert, "label", "A name has at most 30 characters: the %d entered were not taken." % len(entered))
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        # Renames run one after another: once this one is done, the first would be too.
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "B" * 30 + ".js")), 10, "the renamed script")
        self.assertEqual([n for n in os.listdir(self.scripts) if n.startswith("Weekly")], [])

    def test_a_name_starting_with_a_dot_keeps_the_renamed_script_in_the_list(self):
        # A hidden file is never listed: the script would have vanished from the app.
        self.context_menu("Alpha", "Rename")
        alert = self.alert("Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), ".config")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: not os.path.exists(os.path.join(self.scripts, "Alpha.js")), 10, "Alpha.js to be renamed")
        self.assertEqual(sorted(n for n in os.listdir(self.scripts) if "config" in n), ["_config.js"])
        gui.poll(lambda: "_config" in self.tiles() and "Alpha" not in self.tiles(), 10, "the renamed tile")

    def test_a_name_with_a_direction_override_is_refused(self):
        # "Invoice\u202Efdp.js" was accepted, and its launcher read "Invoicesj.pdf".
        self.context_menu("Alpha", "Rename")
        alert = self.alert("Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Invoice\u202efdp")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        refusal = self.alert("Invalid Name")
        gui.find(refusal, "label", "The name cannot contain characters that change the direction of text "
                                   "(such as U+202E), as they can make it read as another name.")
        gui.click(self.app, gui.find(refusal, "push button", "OK"))
        gui.poll(lambda: not gui.showing(refusal), 5, "the refusal to close")
        self.assertEqual(sorted(n for n in os.listdir(self.scripts) if n.endswith(".js") and n[0] in "AI"), ["Alpha.js"])

    def test_the_name_button_of_the_script_screen_renames_the_script(self):
        self.velmora("velmora:///open?scriptName=Alpha")
        gui.find(self.main, "text", "Script editor")

        def name_button():
            # Described by what it does; named, as a screen reader reads it, by the script.
            return next((b for b in gui.find_all(self.main, "push button") if b.get_description() == "Rename Script"),
                        None)
        button = gui.poll(name_button, 10, "the script's name in the bar")
        self.assertEqual(gui.name(button), "Alpha")
        gui.click(self.app, button)
        alert = self.alert("Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Delta")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "Delta.js")), 10, "Delta.js")
        gui.poll(lambda: gui.name(name_button()) == "Delta", 10, "the new name in the bar")
        # Asked again, the field starts from the new name.
        gui.click(self.app, name_button())
        alert = self.alert("Rename Script")
        self.assertEqual(gui.text(gui.find(alert, "text", "Name")), "Delta")
        gui.click(self.app, gui.find(alert, "push button", "Cancel"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.poll(lambda: "Delta" in self.tiles() and "Alpha" not in self.tiles(), 10, "the renamed tile")

    def test_a_refused_rename_says_why_and_is_acknowledged_with_ok(self):
        for entered, title in (("Beta", "Name Already Taken"), ("a/b", "Invalid Name")):
            self.context_menu("Alpha", "Rename")
            alert = self.alert("Rename Script")
            gui.set_text(self.app, gui.find(alert, "text", "Name"), entered)
            gui.click(self.app, gui.find(alert, "push button", "Rename"))
            failure = self.alert(title)
            self.assertEqual([gui.name(b) for b in gui.find_all(failure, "push button")], ["OK"], title)
            gui.click(self.app, gui.find(failure, "push button", "OK"))
            gui.poll(lambda: not gui.showing(failure), 5, "the %s alert to close" % title)
        # Both scripts kept their files; nothing was made of the refused names.
        names = os.listdir(self.scripts)
        self.assertIn("Alpha.js", names)
        self.assertEqual([n for n in names if n.startswith(("a", "Beta"))], ["Beta.js"])
        self.assertTrue(self.contents("Beta.js").endswith(self.sources["Beta"]))

    def test_a_dragged_tile_keeps_its_new_place_after_a_restart(self):
        def centre(name):
            tile = self.tile(name)
            gui.poll(lambda: tile.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the tile on screen")
            e = tile.get_extents(Atspi.CoordType.WINDOW)
            return e.x + e.width // 2, e.y + e.height // 2
        (ax, ay), (gx, gy) = centre("Alpha"), centre("Gamma")
        source, target = self.tile("Alpha"), self.tile("Gamma")
        Atspi.generate_mouse_event(ax, ay, "b1p")
        # Past the drag threshold, then wait until the tile reports that it moves.
        for dx in (4, 8, 16, 24):
            Atspi.generate_mouse_event(ax + dx, ay, "abs")
            source.get_extents(Atspi.CoordType.WINDOW)
        gui.poll(lambda: source.get_description() == "Moving", 5, "the drag to begin")
        steps = 12
        for i in range(1, steps + 1):
            Atspi.generate_mouse_event(ax + (gx - ax) * i // steps, ay + (gy - ay) * i // steps, "abs")
            # A read from the app is a round trip through its main loop: the app has
            # taken the pointer event before the next one comes (no fixed pause).
            for _ in range(5):
                target.get_extents(Atspi.CoordType.WINDOW)
        # Released only once the grid offers Gamma's place.
        gui.poll(lambda: target.get_description() == "Drop to move here", 5, "the drop place")
        Atspi.generate_mouse_event(gx, gy, "b1r")
        order = lambda: [t for t in self.tiles() if t in self.sources]
        gui.poll(lambda: order() == ["Beta", "Gamma", "Alpha"], 10, "Alpha after Gamma")
        self.quit()
        self.launch()
        gui.poll(lambda: order() == ["Beta", "Gamma", "Alpha"], 10, "the order after a restart")

    def test_a_renamed_script_keeps_its_place_in_the_order_synced_through_the_cloud(self):
        # Synced, the order is kept by name in the cloud folder's key-value store: the
        # rename must take the script's place along to its new name.
        self.quit()
        cloud = os.path.join(self.home, "data", "velmora", "Cloud")
        os.makedirs(os.path.join(cloud, "Documents"))
        for script in self.sources:
            os.rename(os.path.join(self.scripts, script + ".js"), os.path.join(cloud, "Documents", script + ".js"))
        self.scripts = os.path.join(cloud, "Documents")
        key = "app.velmora.Velmora.iCloudPriorityStore.prioritizedFileNames"
        store = os.path.join(cloud, "KeyValueStore.json")
        with open(store, "w") as f:
            json.dump({key: ["Gamma", "Alpha", "Beta"]}, f)
        # The app's suite, with the setting that syncs the order added.
        suite = os.path.join(self.home, "data", "velmora", "Library", "Preferences", "group.app.velmora.Velmora.gvariant")
        with open(suite, "rb") as f:
            stored = GLib.Variant.new_from_bytes(GLib.VariantType("a{sv}"), GLib.Bytes.new(f.read()), False)
        values = {stored.get_child_value(i).get_child_value(0).get_string():
                  stored.get_child_value(i).get_child_value(1).get_variant() for i in range(stored.n_children())}
        values["app.velmora.Velmora.SettingsStore.syncScriptOrder"] = GLib.Variant("b", True)
        with open(suite, "wb") as f:
            f.write(GLib.Variant("a{sv}", values).get_data_as_bytes().get_data())
        self.launch()
        order = lambda: [t for t in self.tiles() if t in ("Alpha", "Beta", "Gamma", "Delta")]
        gui.poll(lambda: order() == ["Gamma", "Alpha", "Beta"], 10, "the synced order")

        self.context_menu("Alpha", "Rename")
        alert = self.alert("Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Delta")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "Delta.js")), 10, "Delta.js")

        def synced():
            with open(store) as f:
                return json.load(f).get(key)
        gui.poll(lambda: synced() == ["Gamma", "Delta", "Beta"], 10, "the new name in the synced order")
        self.quit()
        self.launch()
        gui.poll(lambda: order() == ["Gamma", "Delta", "Beta"], 10, "the order after a restart")

    def open_settings(self, script):
        self.velmora("velmora:///open?scriptName=%s&openSettings=true" % script)
        return gui.window(self.app, "Script Settings")

    def test_the_settings_switch_writes_the_header_and_nothing_else_and_close_leaves(self):
        settings = self.open_settings("Alpha")
        gui.find(settings, "label", "velmora:///run/Alpha")
        self.snapshot("scriptlist-settings.png")
        self.assertNotIn("always-run-in-app", self.header("Alpha"))
        switch = gui.find(settings, "check box", "Always Run in App")
        gui.do_action(self.app, switch, "toggle")
        gui.poll(lambda: "always-run-in-app: true" in self.header("Alpha"), 10, "the header option")
        self.wait_for_body("Alpha")
        # Close in the bar leaves the screen (beside the title bar's own close button).
        close = [b for b in gui.find_all(settings, "push button", "Close") if gui.find_all(b, "label", "Close")]
        self.assertEqual(len(close), 1, "a Close text button")
        gui.click(self.app, close[0])
        gui.poll(lambda: not gui.showing(settings), 10, "the settings to close")

    def share_menu(self, name):
        """Opens the tile's share menu; the names of its items."""
        self.context_menu(name, "Share")
        gui.find(self.main, "menu item", "Share JavaScript File")
        return [gui.name(item) for item in gui.find_all(self.main, "menu item")]

    def test_the_run_url_is_copied_without_a_note_and_the_launcher_row_imports_the_action(self):
        # Without the outside launcher app, neither the share menu nor the settings offer it.
        self.assertNotIn("Add to Launch Center Pro", self.share_menu("Alpha"))
        Atspi.generate_keyboard_event(0xff1b, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.absent(self.main, "menu item", "Share JavaScript File", timeout=5)
        settings = self.open_settings("Alpha")
        self.assertFalse(gui.find_all(settings, "push button", "Add to Launch Center Pro"))
        # Pressing the row offers its menu and copies nothing yet; Copy copies, and shows
        # nothing of its own.
        row = gui.find(settings, "list item", "URL Scheme")
        gui.find(row, "label", "velmora:///run/Alpha")
        gui.click_row(self.app, row)
        copy = gui.find(row, "menu item", "Copy")
        self.assertNotEqual(gui.clipboard_text(self.env["DISPLAY"]), "velmora:///run/Alpha")
        gui.click(self.app, copy)
        self.assertEqual(gui.clipboard_text(self.env["DISPLAY"]), "velmora:///run/Alpha")
        self.assertFalse(gui.find_all(settings, "label", "The URL was copied."), "a note of the copy")

        # A desktop with a handler of the launcher's links: the row hands it the import link.
        opened = os.path.join(self.home, "opened.txt")
        opener = os.path.join(self.home, "launcher.sh")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf %s "$1" > "' + opened + '"\n')
        os.chmod(opener, 0o700)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "test-launcher.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Launcher\nExec=" + opener + " %u\n"
                    "MimeType=x-scheme-handler/launch;\n")
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/launch=test-launcher.desktop\n")
        self.quit()
        self.launch()
        # The share menu offers it last, after the app's own activities, and hands over
        # the same link.
        items = self.share_menu("Alpha")
        self.assertEqual(items[items.index("Share JavaScript File"):],
                         ["Share JavaScript File", "Copy URL Scheme", "Add to Launch Center Pro"])
        gui.click(self.app, gui.find(self.main, "menu item", "Add to Launch Center Pro"))
        gui.poll(lambda: os.path.exists(opened) and os.path.getsize(opened) > 0, 10, "the launcher to be asked")
        with open(opened) as f:
            self.assertEqual(f.read(), "launch://import?url=velmora%3A%2F%2F%2Frun%2FAlpha&title=Alpha")
        os.remove(opened)
        settings = self.open_settings("Alpha")
        gui.click(self.app, gui.find(settings, "push button", "Add to Launch Center Pro"))
        gui.poll(lambda: os.path.exists(opened) and os.path.getsize(opened) > 0, 10, "the launcher to be asked")
        with open(opened) as f:
            self.assertEqual(f.read(), "launch://import?url=velmora%3A%2F%2F%2Frun%2FAlpha&title=Alpha")

    def test_the_icon_picker_changes_the_header_and_the_tile(self):
        settings = self.open_settings("Alpha")
        gui.click(self.app, gui.find(settings, "push button", "Icon"))
        gui.click(self.app, gui.find(settings, "push button", "green"))
        gui.poll(lambda: "icon-color: green;" in self.header("Alpha"), 10, "the colour in the header")
        gui.click(self.app, [n for n in gui.find_all(settings, None, "Glyphs") if gui.role(n) != "label"][0])
        gui.set_text(self.app, gui.find(settings, "entry", "Search glyphs"), "rock")
        gui.click(self.app, gui.find(settings, "push button", "rocket"))
        gui.poll(lambda: "icon-glyph: rocket;" in self.header("Alpha"), 10, "the glyph in the header")
        self.snapshot("scriptlist-icon-picker.png")
        self.wait_for_body("Alpha")
        # The tile in the main window shows the rocket (U+F135), which a screen reader
        # hears by its name.
        tile = self.tile("Alpha")
        gui.poll(lambda: gui.find_all(tile, "label", "rocket"), 10, "the rocket on the tile")
        self.assertEqual(gui.text(gui.find(tile, "label", "rocket")), "\uf135")

    def test_a_category_header_stays_at_the_left_edge_while_its_glyphs_scroll(self):
        settings = self.open_settings("Alpha")
        gui.click(self.app, gui.find(settings, "push button", "Icon"))
        segment = gui.poll(lambda: next((n for n in gui.find_all(settings, None, "Glyphs") if gui.role(n) != "label"), None),
                           10, "the Glyphs segment")
        gui.click(self.app, segment)
        grid = gui.poll(lambda: next((n for n in gui.find_all(settings, None, "Glyphs")
                                      if len(gui.children(n)) > 100), None), 10, "the glyph grid")
        # What the grid shows of itself: its parent is the scrolled part.
        seen = grid.get_parent().get_extents(Atspi.CoordType.WINDOW)

        def sections():
            """(header, its glyph buttons) in reading order: each header comes before its glyphs."""
            result = []
            for node in gui.children(grid):
                if gui.role(node) == "label":
                    result.append((node, []))
                elif result and gui.role(node) == "push button":
                    result[-1][1].append(node)
            return result

        def box(node):
            return node.get_extents(Atspi.CoordType.WINDOW)

        shown = sections()
        self.assertGreater(len(shown), 5)
        self.assertTrue(all(gui.name(h).isupper() and glyphs for h, glyphs in shown[:6]), [gui.name(h) for h, _ in shown])
        # At rest each header sits over its section's first column, sections run left to
        # right, and the glyphs fill columns no taller than the grid.
        for header, glyphs in shown[:2]:
            self.assertLessEqual(abs(box(header).x - box(glyphs[0]).x), 1, gui.name(header))
            self.assertLessEqual(box(header).y + box(header).height, box(glyphs[0]).y + 1, gui.name(header))
        self.assertGreater(box(shown[1][1][0]).x, box(shown[0][1][-1]).x)
        for _, glyphs in shown[:6]:
            for glyph in glyphs:
                self.assertLessEqual(box(glyph).y + box(glyph).height, seen.y + seen.height + 1, gui.name(glyph))
        self.assertGreater(len({box(g).x for g in shown[0][1]}), 1, "the first category fills more than one column")

        # The grid's own scroll bar, the one lying across its bottom, moves it sideways.
        bar = gui.poll(lambda: next((b for b in gui.find_all(settings, "scroll bar")
                                     if box(b).width > box(b).height and box(b).x <= box(shown[0][1][0]).x < box(b).x + box(b).width
                                     and box(b).y >= seen.y), None), 10, "the glyph grid's scroll bar")
        # GTK gives the value to the bar's range.
        value = next(n.get_value_iface() for n in [bar] + gui.find_all(bar) if n.get_value_iface())

        def scrolled_section():
            """A section whose first column is off the left edge while glyphs of it still
show past its header; scrolls a step right while there is none."""
            for header, glyphs in sections():
                width = box(header).width
                if box(glyphs[0]).x < seen.x - 10 and box(glyphs[-1]).x + box(glyphs[-1]).width > seen.x + width + 20:
                    return header, glyphs
            value.set_current_value(value.get_current_value() + 40)
            return None

        header, glyphs = gui.poll(scrolled_section, 30, "a category scrolled partly off the left edge")
        self.snapshot("scriptlist-icon-picker-scrolled.png")
        # The header of the section being scrolled stays whole at the visible left edge,
        # over its glyphs, instead of leaving with its first column.
        extents = box(header)
        self.assertGreater(extents.width, 0)
        self.assertLessEqual(abs(extents.x - seen.x), 1, gui.name(header))
        self.assertGreaterEqual(extents.y, seen.y)
        self.assertLessEqual(extents.y + extents.height, box(glyphs[0]).y + 1)
        # A header never leaves its section: one whose section is scrolled further ends
        # at its last glyph's right edge at the latest.
        for other, others in sections():
            right = box(others[-1]).x + box(others[-1]).width
            self.assertLessEqual(box(other).x + box(other).width, right + 1, gui.name(other))
            self.assertGreaterEqual(box(other).x, box(others[0]).x - 1, gui.name(other))
        # A glyph chosen from the scrolled grid is still the one written.
        chosen = next(g for g in reversed(glyphs) if ("icon-glyph: %s;" % gui.name(g)) not in self.header("Alpha"))
        name = gui.name(chosen)
        gui.click(self.app, chosen)
        gui.poll(lambda: ("icon-glyph: %s;" % name) in self.header("Alpha"), 10, "the scrolled-to glyph in the header")

    def test_a_script_deleted_from_its_settings_while_edited_stays_deleted(self):
        gui.click(self.app, gui.find(self.grid, "push button", "Edit Beta"))
        gui.find(self.main, "text", "Script editor")
        Atspi.generate_keyboard_event(0, "log('unsaved')", Atspi.KeySynthType.STRING)
        gui.click(self.app, gui.find(self.main, "push button", "Script Settings"))
        settings = gui.window(self.app, "Script Settings")
        gui.click(self.app, gui.find(settings, "push button", "Delete Script"))
        gui.click(self.app, gui.find(self.alert("Delete Script"), "push button", "Delete"))
        gui.poll(lambda: not os.path.exists(os.path.join(self.scripts, "Beta.js")), 10, "Beta.js to go")
        # The script screen goes with the script, without writing its text back.
        gui.poll(lambda: not gui.find_all(self.main, "text", "Script editor"), 10, "the script screen to close")
        gui.poll(lambda: "Beta" not in self.tiles(), 10, "Beta's tile to go")
        self.assertFalse(os.path.exists(os.path.join(self.scripts, "Beta.js")))

    def test_the_grid_in_the_dark_appearance(self):
        self.quit()
        env = dict(self.env, GTK_THEME="Adwaita:dark")
        self.launch(env)
        self.snapshot("scriptlist-grid-dark.png")
        self.assertEqual([t for t in self.tiles() if t in self.sources], ["Alpha", "Beta", "Gamma"])

    def test_every_tiles_title_sits_alike_whatever_its_characters(self):
        # A Chinese name draws in a face whose line is taller than the system font's, an
        # emoji in another: the titles still end at one height, inside their tiles.
        names = ["Omega", "Omega \u4e2d\u6587 \u540d\u5b57", "\U0001F680 Launch", "2x2 -> Done"]
        gui.write_scripts(self.home, {name: "log('%d')\n" % i for i, name in enumerate(names)})
        bottoms = {}
        for name in names:
            tile = self.tile(name)
            gui.poll(lambda: tile.get_extents(Atspi.CoordType.WINDOW).height > 0, 5, name + " on screen")
            box = tile.get_extents(Atspi.CoordType.WINDOW)
            title = gui.find(tile, "label", name)
            text = title.get_extents(Atspi.CoordType.WINDOW)
            self.assertLessEqual(text.y + text.height, box.y + box.height, name + " cut by its tile")
            bottoms[name] = (box.height, text.y + text.height - box.y)
        self.assertEqual(len(set(bottoms.values())), 1, bottoms)
        self.snapshot("scriptlist-titles.png")


# Registered as several test entries that each run a share of the tests.
load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main(verbosity=2)
