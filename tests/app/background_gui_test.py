"""`velmora --background`: the resident instance has no window, delivers a notification a
script scheduled while it ran (python3-dbusmock's notification server is the session's
notification server), and a later plain `velmora` opens the window in that instance."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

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

    def test_delivers_a_due_notification_without_a_window_and_opens_the_window_later(self):
        self.process = subprocess.Popen([VELMORA, "--background"], env=self.env)
        gui.poll(lambda: name_has_owner(self.bus, "app.velmora.Velmora.NotificationAgent"), 15,
                 "the resident instance to host the delivery agent")
        script = os.path.join(self.home, "schedule.js")
        with open(script, "w") as f:
            f.write('let n = new Notification()\n'
                    'n.title = "Water"; n.body = "The plants"\n'
                    'n.setTriggerDate(new Date(Date.now() + 4000))\n'
                    'await n.schedule()\n')
        subprocess.run([RUN_SCRIPT, script], env=self.env, check=True, timeout=gui.scaled(30))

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
