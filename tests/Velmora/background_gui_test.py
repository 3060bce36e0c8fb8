"""`velmora --background`: the resident instance has no window, delivers a notification a
script scheduled while it ran (python3-dbusmock's notification server is the session's
notification server), and a later plain `velmora` opens the main window while the
resident keeps delivering. The resident needs no display. A click on a notification's
Show runs the script it names without a window, in a process of its own that ends with
the run, so the resident loads none of what the run needs; a click on one with a run link
starts the app, which runs the script with the notification as when it delivered it
(without a display the resident runs it as it runs Show); one with another
link of the app opens it in the app's main window; one with a web link opens it on the
desktop; a click on one without a link shows the main window. A second
`velmora --background` changes nothing. With the resident delivering, closing the app's
window ends the app, with what was typed saved; should the resident die, the running app
delivers from then on."""

import json
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import velmora_atspi as gui  # noqa: E402
from gi.repository import Atspi  # noqa: E402
from notification_server import NotificationServer, name_has_owner  # noqa: E402

VELMORA = sys.argv.pop(1)
RUN_SCRIPT = sys.argv.pop(1)
OBJECT_PATH = "/app/velmora/Velmora"
APP = "app.velmora.Velmora"
AGENT = APP + ".NotificationAgent"


def written(path, timeout, what):
    """The text of the file at `path` once something has been written to it: a script's
    FileManager and the shell's redirection both write in place, so the file exists,
    empty, a moment before its text (a read in between failed once in a full run)."""
    def read():
        try:
            with open(path) as f:
                return f.read()
        except FileNotFoundError:
            return ""
    return gui.poll(read, timeout, what)


def open_window_paths(bus):
    # The application exports each of its windows below OBJECT_PATH/window; while the
    # app does not run (the resident does not claim its name), there is none.
    if not name_has_owner(bus, APP):
        return []
    reply = bus.call_sync("app.velmora.Velmora", OBJECT_PATH + "/window", "org.freedesktop.DBus.Introspectable",
                          "Introspect", None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    info = Gio.DBusNodeInfo.new_for_xml(reply.unpack()[0])
    return [node.path for node in info.nodes]


def owner_pid(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def command_line(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        return [part.decode() for part in f.read().split(b"\0") if part]


class BackgroundTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-background-")
        self.env = gui.fresh_environment(self.home)
        os.makedirs(os.path.join(self.home, "data", "velmora", "Documents"))
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.server = NotificationServer(self.env, os.path.join(self.home, "notifications.log"))
        self.process = None

    def tearDown(self):
        # A clicked script's process stays while the clipboard holds what it copied.
        for pid in self.clicked_runs():
            os.kill(pid, signal.SIGTERM)
        # The app a click or a plain `velmora` started: not a child of the test.
        if name_has_owner(self.bus, APP):
            os.kill(owner_pid(self.bus, APP), signal.SIGTERM)
            gui.poll(lambda: not name_has_owner(self.bus, APP), 15, "the app to end")
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))
        self.server.stop()

    def notify_lines(self):
        return self.server.notify_lines()

    def start_resident(self, env=None):
        self.process = subprocess.Popen([VELMORA, "--background"], env=env or self.env)
        gui.poll(lambda: name_has_owner(self.bus, AGENT), 15, "the resident instance to host the delivery agent")
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid, "the resident itself delivers")

    def run_script(self, source):
        script = os.path.join(self.home, "schedule.js")
        with open(script, "w") as f:
            f.write(source)
        subprocess.run([RUN_SCRIPT, script], env=self.env, check=True, timeout=gui.scaled(30))

    def click(self, notification_id, action="default"):
        self.server.click(notification_id, action)

    def clicked_runs(self):
        """The processes that run a clicked notification's script for this test's resident
        (started detached: not its children)."""
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            # Read as bytes: other processes of the machine may have arguments that are
            # not UTF-8.
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    environment = f.read().split(b"\0")
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    arguments = f.read().split(b"\0")
            except OSError:
                continue
            if b"--run-clicked" in arguments and ("HOME=" + self.home).encode() in environment:
                pids.append(int(entry))
        return pids

    def mapped_libraries(self):
        with open("/proc/%d/maps" % self.process.pid) as f:
            return {line.split()[-1] for line in f if ".so" in line}

    def test_a_clicked_script_runs_in_a_process_that_ends_with_its_run(self):
        # The script a notification names runs when its Show is clicked, in the
        # notification's run context.
        out = os.path.join(self.home, "ran.txt")
        with open(os.path.join(self.home, "data", "velmora", "Documents", "Report.js"), "w") as f:
            f.write('FileManager.local().writeString(%s, args.notification.title + " " + config.runsInNotification)\n'
                    'await new Promise(resolve => Timer.schedule(3000, false, resolve))\n' % json.dumps(out))
        self.start_resident()
        first = self.next_id()
        self.run_script('let n = new Notification(); n.title = "Report"; n.scriptName = "Report"\n'
                        'await n.schedule()\n')
        gui.poll(lambda: len(self.notify_lines()) == 1, 15, "the notification to be delivered")
        libraries = self.mapped_libraries()
        self.click(first, "velmora.show-script")
        self.assertEqual(written(out, 15, "the named script to run"), "Report true")
        self.assertEqual(open_window_paths(self.bus), [], "the script ran without the main window")
        self.assertEqual(len(self.clicked_runs()), 1, "the script waits in a process of its own")
        gui.poll(lambda: not self.clicked_runs(), 20, "the script's process to end with its run")
        # Nothing the run needed (the web engine, a display connection) came into the
        # resident: an in-process run loads the web engine's libraries.
        self.assertEqual(self.mapped_libraries() - libraries, set())
        self.assertIsNone(self.process.poll())
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid)

    def test_delivers_a_due_notification_without_a_window_and_opens_the_window_later(self):
        self.start_resident()
        self.run_script('let n = new Notification()\n'
                        'n.title = "Water"; n.body = "The plants"\n'
                        'n.setTriggerDate(new Date(Date.now() + 4000))\n'
                        'await n.schedule()\n')

        time.sleep(1)
        self.assertEqual(self.notify_lines(), [], "not before its time")
        lines = gui.poll(self.notify_lines, 15, "the notification to be delivered")
        self.assertEqual(len(lines), 1)
        self.assertIn('"Water"', lines[0])
        self.assertIn('"The plants"', lines[0])
        self.assertIn("app.velmora.Velmora", lines[0], "the desktop-entry hint names the app's desktop file")
        time.sleep(1)
        self.assertEqual(len(self.notify_lines()), 1, "delivered once")

        self.assertIsNone(self.process.poll(), "the resident instance stays")
        self.assertEqual(open_window_paths(self.bus), [], "the resident instance has no window")

        # A plain `velmora` starts the app with its main window; the resident keeps
        # delivering, and the app, finding the agent's name taken, does not deliver too.
        subprocess.Popen([VELMORA], env=self.env)
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window")
        self.assertIsNone(self.process.poll())
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid, "one process delivers: still the resident")
        self.run_script('let n = new Notification(); n.title = "Again"\n'
                        'n.setTriggerDate(new Date(Date.now() + 1000))\n'
                        'await n.schedule()\n')
        lines = gui.poll(lambda: len(self.notify_lines()) == 2 and self.notify_lines(), 15, "the second notification")
        self.assertIn('"Again"', lines[1])
        time.sleep(1)
        self.assertEqual(len(self.notify_lines()), 2, "delivered once, by one process")

    def test_with_the_resident_delivering_closing_the_window_ends_the_app_and_keeps_what_was_typed(self):
        # The resident holds the agent's name, so nothing keeps the app once its last
        # window closes: it ends, and what was typed just before is in the file.
        source = "log('plants')\n"
        path = os.path.join(self.home, "data", "velmora", "Documents", "Plants.js")
        with open(path, "w") as f:
            f.write(source)
        self.start_resident()
        app_process = subprocess.Popen([VELMORA, "velmora:///open?scriptName=Plants"], env=self.env)
        self.addCleanup(lambda: app_process.poll() is None and app_process.kill())
        app = gui.application("velmora")
        main = gui.window(app, "Velmora")
        gui.close_whats_new(app, self.env)
        editor = gui.find(main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith(source), 5, "the script's source")
        gui.poll(lambda: editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")
        Atspi.generate_keyboard_event(0xff54, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        Atspi.generate_keyboard_event(0, "log('typed')", Atspi.KeySynthType.STRING)
        gui.poll(lambda: gui.text(editor).endswith(source + "log('typed')"), 5, "the typed text in the editor")

        gui.click(app, gui.find(main, "push button", "Close"))
        self.assertEqual(app_process.wait(timeout=gui.scaled(15)), 0)
        with open(path) as f:
            self.assertTrue(f.read().endswith(source + "log('typed')"), "the typed text saved")
        self.assertIsNone(self.process.poll(), "the resident stays")
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid)

    def test_when_the_resident_dies_the_running_app_delivers(self):
        # A crash or a kill of the resident must not leave the session without anyone
        # to deliver while the app still runs.
        self.start_resident()
        subprocess.Popen([VELMORA], env=self.env)
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window")
        app = owner_pid(self.bus, APP)
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid, "the resident delivers first")
        self.process.kill()
        self.process.wait(timeout=gui.scaled(10))
        self.process = None
        gui.poll(lambda: name_has_owner(self.bus, AGENT) and owner_pid(self.bus, AGENT) == app, 15,
                 "the app to take delivery over")
        self.run_script('let n = new Notification(); n.title = "Orphaned"\n'
                        'n.setTriggerDate(new Date(Date.now() + 1000))\n'
                        'await n.schedule()\n')
        lines = gui.poll(self.notify_lines, 15, "the notification to be delivered by the app")
        self.assertEqual(len(lines), 1)
        self.assertIn('"Orphaned"', lines[0])

    def test_a_second_background_start_changes_nothing(self):
        self.start_resident()
        again = subprocess.run([VELMORA, "--background"], env=self.env, timeout=gui.scaled(20))
        self.assertEqual(again.returncode, 0)
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid)
        self.assertFalse(name_has_owner(self.bus, APP), "no app started")

        # With the app running, `--background` reaches it as any second `velmora` does.
        subprocess.Popen([VELMORA], env=self.env)
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window")
        app = owner_pid(self.bus, APP)
        subprocess.run([VELMORA, "--background"], env=self.env, check=True, timeout=gui.scaled(20))
        self.assertEqual(owner_pid(self.bus, APP), app)
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid)
        self.assertIsNone(self.process.poll())

    def test_delivers_and_runs_linked_scripts_without_a_display(self):
        out = os.path.join(self.home, "ran.txt")
        with open(os.path.join(self.home, "data", "velmora", "Documents", "Plants.js"), "w") as f:
            # Without a display, what it copies stays for it to paste.
            f.write('Pasteboard.copy("copied")\n'
                    'FileManager.local().writeString(args.queryParameters.out, '
                    'args.notification.title + " " + Pasteboard.paste())\n')
        headless = {key: value for key, value in self.env.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.start_resident(headless)
        first = self.next_id()
        link = "velmora:///run/Plants?out=" + urllib.parse.quote(out, safe="")
        self.run_script('let n = new Notification(); n.title = "Headless"\n'
                        'n.openURL = "' + link + '"\n'
                        'n.setTriggerDate(new Date(Date.now() + 1500))\n'
                        'await n.schedule()\n')
        lines = gui.poll(self.notify_lines, 15, "the notification to be delivered")
        self.assertIn('"Headless"', lines[0])
        self.click(first)
        self.assertEqual(written(out, 15, "the linked script to run"), "Headless copied")
        self.assertIsNone(self.process.poll(), "the resident stays without a display")

    def next_id(self):
        return self.server.next_id()

    def install_web_opener(self):
        # The desktop's handler of web links writes what it was asked to open to a file.
        opened = os.path.join(self.home, "opened.txt")
        opener = os.path.join(self.home, "opener.sh")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf %s "$1" > "' + opened + '"\n')
        os.chmod(opener, stat.S_IRWXU)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "test-opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Opener\nExec=" + opener + " %u\n"
                    "MimeType=x-scheme-handler/https;\n")
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=test-opener.desktop\n")
        return opened

    def test_clicks_run_the_linked_script_in_the_app_or_open_their_links(self):
        # The run link ran in a windowless process of its own, where the script's alert
        # failed: "Alerts are not supported in notifications."
        out = os.path.join(self.home, "ran.txt")
        with open(os.path.join(self.home, "data", "velmora", "Documents", "Plants.js"), "w") as f:
            f.write('FileManager.local().writeString(args.queryParameters.out, args.notification.title + " " + '
                    'args.notification.identifier + " " + config.runsInApp)\n'
                    'const a = new Alert(); a.title = "From " + args.notification.title; a.addAction("OK")\n'
                    'await a.present()\n')
        with open(os.path.join(self.home, "data", "velmora", "Documents", "Copier.js"), "w") as f:
            f.write('Pasteboard.copy(args.notification.title)\n'
                    'FileManager.local().writeString(%s, "copied")\n' % json.dumps(out + ".copied"))
        opened = self.install_web_opener()
        self.start_resident()
        first = self.next_id()
        link = "velmora:///run/Plants?out=" + urllib.parse.quote(out, safe="")
        # Delivered at once, in this order: the mock numbers them from `first` on.
        self.run_script('let linked = new Notification(); linked.identifier = "linked"; linked.title = "Water"\n'
                        'linked.openURL = "' + link + '"; linked.scriptName = "Copier"\n'
                        'linked.addAction("Read", "https://example.org/plants")\n'
                        'await linked.schedule()\n'
                        'let gallery = new Notification(); gallery.identifier = "gallery"; gallery.title = "Gallery"\n'
                        'gallery.openURL = "velmora:///gallery"\n'
                        'await gallery.schedule()\n')
        gui.poll(lambda: len(self.notify_lines()) == 2, 15, "both notifications to be delivered")

        self.click(first)
        # The app starts for it, as for the same click while it runs, with the link and
        # the clicked notification; the script runs there and shows its alert.
        self.assertEqual(written(out, 30, "the linked script to run"), "Water linked true")
        self.assertEqual(self.clicked_runs(), [], "no process of the resident's ran it")
        app = gui.application("velmora")
        alert = gui.window(app, "From Water")
        arguments = command_line(owner_pid(self.bus, APP))[1:]
        self.assertEqual(arguments[1:], ["--", link])
        self.assertTrue(arguments[0].startswith("--opened-notification="), arguments)
        self.assertFalse(os.path.exists(arguments[0].split("=", 1)[1]), "the app removed the notification's record")
        gui.click(app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        os.kill(owner_pid(self.bus, APP), signal.SIGTERM)
        gui.poll(lambda: not name_has_owner(self.bus, APP), 15, "the app to end")

        # Its Show runs the script it names without the app; what that copies, other
        # programs paste.
        self.click(first, "velmora.show-script")
        self.assertEqual(written(out + ".copied", 15, "the named script to run"), "copied")
        self.assertEqual(gui.clipboard_text(self.env["DISPLAY"]), "Water")
        self.assertEqual(open_window_paths(self.bus), [])

        # The button's action is named by an identifier of its own, listed before its title.
        read = re.search(r'"([^"]+)",\s*"Read"', self.notify_lines()[0]).group(1)
        self.click(first, read)
        self.assertEqual(written(opened, 15, "the web link to open on the desktop"), "https://example.org/plants")
        self.assertEqual(open_window_paths(self.bus), [], "a web link starts no app")

        # Another link of the app: the app starts with its main window and that link.
        self.click(first + 1)
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window after a click on an app link")
        self.assertEqual(command_line(owner_pid(self.bus, APP))[1:], ["velmora:///gallery"])
        self.assertIsNone(self.process.poll())
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid)

    def test_a_click_without_a_link_shows_the_main_window(self):
        self.start_resident()
        first = self.next_id()
        self.run_script('let plain = new Notification(); plain.identifier = "plain"; plain.title = "Plain"\n'
                        'await plain.schedule()\n')
        gui.poll(lambda: len(self.notify_lines()) == 1, 15, "the notification to be delivered")
        self.assertEqual(open_window_paths(self.bus), [])
        self.click(first)
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window after a click on a plain notification")
        self.assertIsNone(self.process.poll())
        self.assertEqual(owner_pid(self.bus, AGENT), self.process.pid, "the app leaves delivery to the resident")

if __name__ == "__main__":
    unittest.main(verbosity=2)
