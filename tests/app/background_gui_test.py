"""`velmora --background`: the resident instance has no window, delivers a notification a
script scheduled while it ran (python3-dbusmock's notification server is the session's
notification server), and a later plain `velmora` opens the window in that instance.
A click on a notification with a run link runs its script there, without a window; a
click on one without a link shows the main window."""

import os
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

VELMORA = sys.argv.pop(1)
RUN_SCRIPT = sys.argv.pop(1)
OBJECT_PATH = "/app/velmora/Velmora"


def open_window_paths(bus):
    # The application exports each of its windows below OBJECT_PATH/window.
    reply = bus.call_sync("app.velmora.Velmora", OBJECT_PATH + "/window", "org.freedesktop.DBus.Introspectable",
                          "Introspect", None, GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    info = Gio.DBusNodeInfo.new_for_xml(reply.unpack()[0])
    return [node.path for node in info.nodes]


def name_has_owner(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


class BackgroundTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-background-")
        self.env = gui.fresh_environment(self.home)
        os.makedirs(os.path.join(self.home, "data", "velmora", "Documents"))
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.log = os.path.join(self.home, "notifications.log")
        self.server = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                                        "-p", '{"capabilities": "body actions sound persistence"}', "-l", self.log],
                                       env=self.env)
        gui.poll(lambda: name_has_owner(self.bus, "org.freedesktop.Notifications"), 10, "the notification server")
        self.process = None

    def tearDown(self):
        for process in (self.process, self.server):
            if process:
                process.terminate()
                process.wait(timeout=gui.scaled(10))

    def notify_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line for line in f if " Notify " in line]

    def start_resident(self):
        self.process = subprocess.Popen([VELMORA, "--background"], env=self.env)
        gui.poll(lambda: name_has_owner(self.bus, "app.velmora.Velmora.NotificationAgent"), 15,
                 "the resident instance to host the delivery agent")

    def run_script(self, source):
        script = os.path.join(self.home, "schedule.js")
        with open(script, "w") as f:
            f.write(source)
        subprocess.run([RUN_SCRIPT, script], env=self.env, check=True, timeout=gui.scaled(30))

    def click(self, notification_id, action="default"):
        # The server reports that the user chose an action of a shown notification.
        args = [GLib.Variant("u", notification_id), GLib.Variant("s", action)]
        self.bus.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.DBus.Mock", "EmitSignal",
                           GLib.Variant("(sssav)", ("org.freedesktop.Notifications", "ActionInvoked", "us", args)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)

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

        # A plain `velmora` hands over to the resident instance, which opens its window.
        subprocess.run([VELMORA], env=self.env, check=True, timeout=gui.scaled(20))
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window")
        self.assertIsNone(self.process.poll())

    def test_clicks_run_the_linked_script_or_show_the_window(self):
        out = os.path.join(self.home, "ran.txt")
        with open(os.path.join(self.home, "data", "velmora", "Documents", "Plants.js"), "w") as f:
            f.write('FileManager.local().writeString(args.queryParameters.out, args.notification.title + " " + '
                    'Notification.current().identifier + " " + config.runsInNotification)\n')
        self.start_resident()
        link = "velmora:///run/Plants?out=" + urllib.parse.quote(out, safe="")
        # Delivered at once, in this order: the mock numbers them 1 and 2.
        self.run_script('let linked = new Notification(); linked.identifier = "linked"; linked.title = "Water"\n'
                        'linked.openURL = "' + link + '"\n'
                        'await linked.schedule()\n'
                        'let plain = new Notification(); plain.identifier = "plain"; plain.title = "Plain"\n'
                        'await plain.schedule()\n')
        gui.poll(lambda: len(self.notify_lines()) == 2, 15, "both notifications to be delivered")

        self.click(1)
        gui.poll(lambda: os.path.exists(out), 15, "the linked script to run")
        with open(out) as f:
            self.assertEqual(f.read(), "Water linked true")
        self.assertEqual(open_window_paths(self.bus), [], "the script ran without the main window")

        self.click(2)
        gui.poll(lambda: open_window_paths(self.bus), 15, "the main window after a click on a plain notification")
        self.assertIsNone(self.process.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
