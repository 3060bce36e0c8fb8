"""`velmora-notification-agent` as a user's session runs it: python3-dbusmock's server is
the session's notification server, a script schedules a notification that names another
script, and the user clicks its Show (the server's ActionInvoked for that action). What that script presents opens in a window of the agent, read and driven
through the accessibility tree: a text, a table whose row buttons reach the script, an
image and a web page. A window closed through the tree leaves the agent delivering."""

import base64
import functools
import http.server
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf, Gio, GLib  # noqa: E402

import velmora_atspi as gui  # noqa: E402
from notification_server import NotificationServer, name_has_owner  # noqa: E402

AGENT = sys.argv.pop(1)
RUN_SCRIPT = sys.argv.pop(1)
AGENT_NAME = "app.velmora.Velmora.NotificationAgent"
AGENT_PATH = "/app/velmora/Velmora/NotificationAgent"
PROGRAM = "velmora-notification-agent"

# A 2×2 PNG: red and green over blue and white.
PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGO4o6GhscCGQSPgxP///wEjfAZuDu9vtAAAAABJRU5ErkJggg=="

SCRIPTS = {
    "Water Text": "QuickLook.present('Water the fern\\nTwice a week, from the left')\n",
    "Water Table": """
const table = new UITable()
const header = new UITableRow()
header.isHeader = true
header.addText("Plant")
header.addText("Last watered")
table.addRow(header)
const fern = new UITableRow()
fern.addText("Fern", "Kitchen")
const watered = fern.addButton("Watered")
table.addRow(fern)
const cactus = new UITableRow()
cactus.addText("Cactus", "Hall")
cactus.addImage(Image.fromData(Data.fromBase64String("%s")))
const skip = cactus.addButton("Skip")
skip.dismissOnTap = true
table.addRow(cactus)
const monstera = new UITableRow()
monstera.addText("Monstera", "Study")
monstera.dismissOnSelect = false
table.addRow(monstera)
// The run lasts until the user has pressed both buttons and chosen the last row: the
// table's handlers live as long as the run.
let events = 0
await new Promise(resolve => {
  const seen = text => { log(text); if (++events == 3) resolve() }
  watered.onTap = () => seen("tapped Watered")
  skip.onTap = () => seen("tapped Skip")
  monstera.onSelect = index => seen("selected row " + index)
  table.present()
})
log("table run over")
""" % PNG,
    # The run lasts until one of the table's buttons is pressed.
    "Long Table": """
const table = new UITable()
await new Promise(resolve => {
  for (let i = 0; i < 1000; i++) {
    const row = new UITableRow()
    row.addText("Row " + i)
    row.addButton("Take " + i).onTap = () => { log("took " + i); resolve() }
    table.addRow(row)
  }
  table.present()
})
log("long table run over")
""",
    "Water Image": "QuickLook.present(Image.fromData(Data.fromBase64String('%s')))\n" % PNG,
    "Copy Fern": "Pasteboard.copy('Water the fern')\nlog('copied')\n",
    # Run by the Show action of a notification that names it, with that notification as input.
    "Show Plant": "QuickLook.present('Shown for ' + args.notification.title + ', ' + config.runsInNotification)\n",
    "Water Page": "await WebView.loadHTML('<html><body><h1>Watering plan</h1></body></html>')\n",
}

DOWN, RETURN = 0xff54, 0xff0d


def press(key):
    Atspi.generate_keyboard_event(key, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)


# What no screen reader should read out: a widget named after its GTK class.
TYPE_NAME = re.compile(r"^((Gtk|gtkmm__|Gdk|WebKit)[A-Za-z]*|Velmora[A-Z][A-Za-z]*)$")


def pixels(png):
    """The PNG's pixels as {(x, y): (r, g, b)}; none while the file is still being written."""
    try:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(png)
    except GLib.Error:
        return {}
    data, stride, channels = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    return {(x, y): tuple(data[y * stride + x * channels:y * stride + x * channels + 3])
            for y in range(pixbuf.get_height()) for x in range(pixbuf.get_width())}


def dark_pixels(png):
    """How many pixels of the PNG are nearly black, as text is."""
    return sum(1 for rgb in pixels(png).values() if max(rgb) < 80)


def cells(item):
    """The cells of a table row as (role, name), in order: its texts, images and buttons."""
    found = []

    def walk(node):
        if gui.role(node) in ("heading", "label", "image", "push button"):
            found.append((gui.role(node), gui.name(node)))
            return
        for child in gui.children(node):
            walk(child)

    for child in gui.children(item):
        walk(child)
    return found


def tree(node, depth=0):
    """Every node below `node` as (depth, role, name), in order."""
    rows = [(depth, gui.role(node), gui.name(node))]
    for child in gui.children(node):
        rows.extend(tree(child, depth + 1))
    return rows


class NotificationWindowsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One agent for the whole file, as a session has one: each test clicks a
        # notification of its own.
        cls.home = tempfile.mkdtemp(prefix="velmora-notification-windows-")
        cls.env = gui.fresh_environment(cls.home)
        cls.env.update({"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
                        "WEBKIT_DISABLE_DMABUF_RENDERER": "1"})
        gui.write_scripts(cls.home, SCRIPTS)
        # A site on loopback, and a page file beside a picture it shows, for the scripts
        # that show a web address and a file.
        site = os.path.join(cls.home, "site")
        os.makedirs(site)
        with open(os.path.join(site, "plan.html"), "w") as f:
            f.write("<html><body><h1>Watering plan</h1><img src='leaf.png' width=200 height=100></body></html>")
        with open(os.path.join(site, "leaf.png"), "wb") as f:
            f.write(base64.b64decode(PNG))
        cls.site = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(http.server.SimpleHTTPRequestHandler, directory=site))
        threading.Thread(target=cls.site.serve_forever, daemon=True).start()
        gui.write_scripts(cls.home, {
            "Water Site": "await Safari.openInApp('http://127.0.0.1:%d/plan.html')\n" % cls.site.server_address[1],
            "Water File": "await WebView.loadFile(%s)\n" % json.dumps(os.path.join(site, "plan.html"))})
        cls.server = NotificationServer(cls.env, os.path.join(cls.home, "notifications.log"),
                                        "body actions action-icons sound persistence")
        cls.agent = subprocess.Popen([AGENT], env=cls.env, stderr=subprocess.PIPE, text=True)
        # The agent writes what its scripts log, one line each, to its standard error.
        cls.lines = []
        cls.reader = threading.Thread(target=lambda: [cls.lines.append(line.rstrip("\n")) for line in cls.agent.stderr],
                                      daemon=True)
        cls.reader.start()
        gui.poll(lambda: name_has_owner(cls.server.bus, AGENT_NAME), 15, "the agent to own its name")
        cls.app = None

    @classmethod
    def tearDownClass(cls):
        cls.site.shutdown()
        cls.site.server_close()
        cls.agent.terminate()
        cls.agent.wait(timeout=gui.scaled(10))
        cls.reader.join(timeout=gui.scaled(10))
        cls.agent.stderr.close()
        cls.server.stop()

    def tearDown(self):
        self.assertIsNone(self.agent.poll(), "the agent keeps running; it wrote: %r" % self.lines)
        # A test that failed half-way leaves its windows open: the next test starts without them.
        for window in self.windows():
            self.close(window)

    def open_from_notification(self, script):
        """Schedules a notification that runs `script`, clicks it once the agent has
        delivered it and returns the window the script's value opens in."""
        before = self.windows()
        self.click_notification(script)
        if self.app is None:
            # GTK, and with it the program's place in the tree, starts with the first window.
            type(self).app = gui.application(PROGRAM)
        return gui.poll(lambda: ([w for w in self.windows() if w not in before] or [None])[0], 20,
                        "the window of " + script)

    def click_notification(self, script):
        """Schedules a notification that names `script` and clicks its Show once the agent
        has delivered it (a run link would run the script in the app)."""
        first = self.server.next_id()
        delivered = len(self.server.notify_lines())
        source = ('let n = new Notification(); n.title = "Plants"; n.body = "%s"\n'
                  'n.scriptName = %s\nawait n.schedule()\n' % (script, json.dumps(script)))
        subprocess.run([RUN_SCRIPT, "/dev/stdin"], input=source, text=True, env=self.env, check=True,
                       stdout=subprocess.DEVNULL, timeout=gui.scaled(30))
        gui.poll(lambda: len(self.server.notify_lines()) > delivered, 15, "the agent to deliver " + script)
        self.assertIn('"%s"' % script, self.server.notify_lines()[-1])
        self.server.click(first, "velmora.show-script")

    def test_show_runs_the_script_a_notification_names_with_it_and_opens_its_window(self):
        first = self.server.next_id()
        delivered = len(self.server.notify_lines())
        source = 'let n = new Notification(); n.title = "Fern"; n.scriptName = "Show Plant"\nawait n.schedule()\n'
        subprocess.run([RUN_SCRIPT, "/dev/stdin"], input=source, text=True, env=self.env, check=True,
                       stdout=subprocess.DEVNULL, timeout=gui.scaled(30))
        gui.poll(lambda: len(self.server.notify_lines()) > delivered, 15, "the agent to deliver the notification")
        line = self.server.notify_lines()[-1]
        self.assertIn('"velmora.show-script", "Show"', line)
        before = self.windows()
        self.server.click(first, "velmora.show-script")
        if self.app is None:
            type(self).app = gui.application(PROGRAM)
        window = gui.poll(lambda: ([w for w in self.windows() if w not in before] or [None])[0], 20,
                          "the window of Show Plant")
        self.assert_readable(window, "Show Plant")
        self.assertEqual(gui.text(gui.find(window, "text", "Text")), "Shown for Fern, true")
        self.snapshot("notification-show-action.png")
        self.close(window)

    def windows(self):
        return [w for w in gui.windows(self.app) if gui.showing(w)] if self.app else []

    def assert_readable(self, window, script):
        """Every node has a name a listener can use: the window the title of the script
        it is from, buttons their titles, nothing the name of its GTK class."""
        self.assertEqual(gui.name(window), script + " — Velmora")
        nodes = tree(window)
        self.assertEqual([n for n in nodes if TYPE_NAME.match(n[2])], [], "nodes named after their class")
        self.assertEqual([n for n in nodes if n[1] == "push button" and not n[2]], [], "unlabelled buttons")
        return nodes

    def close(self, window):
        gui.do_action(self.app, window, "window.close")
        gui.poll(lambda: window not in self.windows(), 10, "the window to close")

    def snapshot(self, name):
        return gui.snapshot(AGENT_NAME, AGENT_PATH, name)

    def log_lines(self, wanted):
        """What the agent wrote, once it holds every line of `wanted`."""
        try:
            return gui.poll(lambda: self.lines[:] if all(line in self.lines for line in wanted) else None, 10,
                            "the script's log")
        except gui.GuiError:
            self.fail("the script did not log %r; the agent wrote %r" % (wanted, self.lines))

    def test_a_scripts_copy_reaches_the_desktops_clipboard(self):
        self.click_notification("Copy Fern")
        self.log_lines(["copied"])
        # Another program on the display pastes it.
        self.assertEqual(gui.clipboard_text(self.env["DISPLAY"]), "Water the fern")

    def test_a_text_is_read_and_its_window_closes_without_ending_the_agent(self):
        window = self.open_from_notification("Water Text")
        self.assert_readable(window, "Water Text")
        shown = gui.find(window, "text", "Text")
        self.assertEqual(gui.text(shown), "Water the fern\nTwice a week, from the left")
        # It opens to be read, not selected.
        text = shown.get_text_iface()
        self.assertEqual([(text.get_selection(i).start_offset, text.get_selection(i).end_offset)
                          for i in range(text.get_n_selections())], [])
        # The window is as wide as a notification's room and as high as its two lines.
        extents = window.get_extents(Atspi.CoordType.SCREEN)
        self.assertEqual((extents.width, extents.height), (400, 64))
        self.snapshot("notification-text.png")

        self.close(window)
        self.assertIsNone(self.agent.poll())
        # The agent still delivers, and the next click opens the next window.
        again = self.open_from_notification("Water Text")
        self.assertEqual(gui.text(gui.find(again, "text", "Text")), "Water the fern\nTwice a week, from the left")
        self.close(again)

    def test_a_table_reads_by_rows_and_its_buttons_reach_the_script(self):
        window = self.open_from_notification("Water Table")
        nodes = self.assert_readable(window, "Water Table")
        table = gui.find(window, "list", "Table")
        rows = [cells(item) for item in gui.children(table)]
        # The header row's texts are read out as headings.
        self.assertEqual(rows, [
            [("heading", "Plant"), ("heading", "Last watered")],
            [("label", "Fern"), ("label", "Kitchen"), ("push button", "Watered")],
            [("label", "Cactus"), ("label", "Hall"), ("image", "Image"), ("push button", "Skip")],
            [("label", "Monstera"), ("label", "Study")],
        ], "cells in the script's order; the tree was %r" % nodes)
        # Each row is named by what it shows, so moving from row to row reads it out.
        self.assertEqual([gui.name(item) for item in gui.children(table)],
                         ["Plant, Last watered", "Fern, Kitchen, Watered", "Cactus, Hall, Image, Skip", "Monstera, Study"])
        # The window is as high as its four rows of the usual height, and shows each of
        # them in full, the last one down to the window's lower edge.
        frame = window.get_extents(Atspi.CoordType.SCREEN)
        self.assertEqual((frame.width, frame.height), (400, 4 * 44))
        extents = [(e.y - frame.y, e.height) for e in (item.get_extents(Atspi.CoordType.SCREEN)
                                                        for item in gui.children(table))]
        self.assertEqual(extents, [(0, 44), (44, 44), (88, 44), (132, 44)], "rows as (top, height)")
        self.snapshot("notification-table.png")

        gui.click(self.app, gui.find(table, "push button", "Watered"))
        self.log_lines(["tapped Watered"])
        self.assertIn(window, self.windows(), "a button that does not dismiss leaves the table open")

        # GTK 4.8 gives list rows no action in the tree: a row is chosen from the keyboard,
        # as a screen reader user does, moving down to it and pressing Return.
        gui.poll(lambda: gui.states(window).contains(Atspi.StateType.ACTIVE), 5, "the table to take the focus")
        last = gui.children(table)[-1]

        def focus_last_row():
            if gui.states(last).contains(Atspi.StateType.FOCUSED):
                return True
            press(DOWN)
            return False

        gui.poll(focus_last_row, 10, "the focus to reach the last row")
        press(RETURN)
        self.log_lines(["selected row 3"])
        self.assertIn(window, self.windows(), "a row that does not dismiss leaves the table open")

        gui.click(self.app, gui.find(table, "push button", "Skip"))
        lines = self.log_lines(["tapped Skip", "table run over"])
        self.assertEqual([line for line in lines if line.startswith(("tapped", "selected"))],
                         ["tapped Watered", "selected row 3", "tapped Skip"])
        gui.poll(lambda: window not in self.windows(), 10, "the dismissing button to close the table")

    def test_a_button_in_a_row_filled_again_after_scrolling_reaches_the_script(self):
        window = self.open_from_notification("Long Table")
        table = gui.find(window, "list", "Table")
        gui.find(table, "label", "Row 0")
        # The mouse wheel over the list scrolls it; the row widgets that come on screen
        # are filled with later table rows.
        extents = gui.find(table, "push button", "Take 3").get_extents(Atspi.CoordType.SCREEN)
        for _ in range(60):
            Atspi.generate_mouse_event(extents.x + 5, extents.y + 5, "b5c")

        def far_row():
            numbers = [int(gui.name(b)[5:]) for b in gui.find_all(table, "push button") if gui.name(b).startswith("Take ")]
            shown = [n for n in numbers if n >= 50]
            return min(shown) if shown else None
        row = gui.poll(far_row, 10, "rows further down")
        self.snapshot("notification-long-table-scrolled.png")
        gui.click(self.app, gui.find(table, "push button", "Take %d" % row))
        lines = self.log_lines(["took %d" % row, "long table run over"])
        self.assertEqual([line for line in lines if line.startswith("took ")], ["took %d" % row])
        self.close(window)

    def test_an_image_and_a_web_page_open_in_windows_of_their_own(self):
        image = self.open_from_notification("Water Image")
        self.assert_readable(image, "Water Image")
        gui.find(image, "image", "Image")
        # A square image in the notification's width.
        extents = image.get_extents(Atspi.CoordType.SCREEN)
        self.assertEqual((extents.width, extents.height), (400, 400))
        # The image fills it, scaled up: each of its four pixels a quarter of the window.
        shown = gui.poll(lambda: pixels(self.snapshot("notification-image.png")), 10, "the image's PNG")
        expected = {(100, 100): (220, 40, 40), (300, 100): (40, 160, 60), (100, 300): (40, 80, 200),
                    (300, 300): (255, 255, 255)}
        seen = {point: shown[point] for point in expected}
        self.assertTrue(all(abs(a - b) < 40 for point, rgb in expected.items() for a, b in zip(seen[point], rgb)),
                        "the quarters show %r" % seen)

        # With the image still open, the page opens beside it: a screen reader lists the
        # two windows by the scripts they are from.
        page = self.open_from_notification("Water Page")
        self.assertEqual(sorted(gui.name(w) for w in self.windows()), ["Water Image — Velmora", "Water Page — Velmora"])
        self.close(image)
        nodes = self.assert_readable(page, "Water Page")
        # The page shows, not why it cannot. WebKit puts none of its content in the tree:
        # the view is one named node, and the PNG shows the page.
        self.assertEqual(nodes[1:], [(1, "filler", "Web page")])
        # The page draws once WebKit has loaded it: its black heading shows in the PNG.
        gui.poll(lambda: dark_pixels(self.snapshot("notification-page.png")) > 50, 20, "the page's heading to draw")
        self.close(page)

    def test_a_web_address_and_a_file_show_in_the_notifications_window(self):
        # Both went to the desktop instead, which for a file or a page of the script opened
        # nothing ("Operation not supported") while the script went on as if it had.
        for script, png in (("Water Site", "notification-site.png"), ("Water File", "notification-file.png")):
            with self.subTest(script=script):
                page = self.open_from_notification(script)
                nodes = self.assert_readable(page, script)
                self.assertEqual(nodes[1:], [(1, "filler", "Web page")])
                # The notification's width, and a fifth more in height.
                extents = page.get_extents(Atspi.CoordType.SCREEN)
                self.assertEqual((extents.width, extents.height), (400, 480))
                gui.poll(lambda: dark_pixels(self.snapshot(png)) > 50, 20, "the page's heading to draw")
                self.close(page)

    def test_a_run_link_starts_the_app_which_runs_the_script_with_the_notification(self):
        # The agent ran a run link's script itself, where its alert failed: "Alerts are
        # not supported in notifications."
        out = os.path.join(self.home, "linked.txt")
        gui.write_scripts(self.home, {"Linked": (
            "FileManager.local().writeString(%s, config.runsInApp + ' ' + args.notification.title + ' ' + "
            "args.queryParameters.x)\n"
            "const a = new Alert(); a.title = 'From ' + args.notification.title; a.addAction('OK'); await a.present()\n"
            % json.dumps(out))})
        first = self.server.next_id()
        delivered = len(self.server.notify_lines())
        source = 'let n = new Notification(); n.title = "Linked"\nn.openURL = "velmora:///run/Linked?x=1"\nawait n.schedule()\n'
        subprocess.run([RUN_SCRIPT, "/dev/stdin"], input=source, text=True, env=self.env, check=True,
                       stdout=subprocess.DEVNULL, timeout=gui.scaled(30))
        gui.poll(lambda: len(self.server.notify_lines()) > delivered, 15, "the agent to deliver the notification")
        self.server.click(first)
        gui.poll(lambda: name_has_owner(self.server.bus, "app.velmora.Velmora"), 30, "the app to start")
        reply = self.server.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "GetConnectionUnixProcessID", GLib.Variant("(s)", ("app.velmora.Velmora",)),
                                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
        app_pid = reply.unpack()[0]
        try:
            self.assertEqual(gui.poll(lambda: os.path.exists(out) and gui.file_text(out), 30, "the script to run"),
                             "true Linked 1")
            app = gui.application("velmora")
            alert = gui.window(app, "From Linked")
            gui.click(app, gui.find(alert, "push button", "OK"))
            gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
            self.assertEqual([w for w in self.windows()], [], "nothing opened in the agent")
        finally:
            os.kill(app_pid, signal.SIGTERM)
            gui.poll(lambda: not name_has_owner(self.server.bus, "app.velmora.Velmora"), 15, "the app to end")


if __name__ == "__main__":
    unittest.main(verbosity=2)
