"""The desktop's notification server in GUI tests: python3-dbusmock's notification server,
started on the test's session bus. Tests read what was shown from its log and act as the
user through it: a click on a shown notification is the server's ActionInvoked signal."""

import os
import subprocess

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import velmora_atspi as gui  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
MOCK = "org.freedesktop.DBus.Mock"


def name_has_owner(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                          GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


class NotificationServer:
    def __init__(self, env, log, capabilities="body actions sound persistence"):
        """Starts the server with `env`, logging its calls to the file `log`, and waits
        until it owns its name on the session bus."""
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.log = log
        self.process = gui.start_dying_with_us(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                                                "-p", '{"capabilities": "%s"}' % capabilities, "-l", log], env=env)
        gui.poll(lambda: name_has_owner(self.bus, NAME), 10, "the notification server")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def notify_lines(self):
        """The server's log lines of the notifications it was asked to show, in order."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line for line in f if " Notify " in line]

    def next_id(self):
        """The id the server gives the next notification it shows: it numbers them in
        order. Its counter is not on its interface, so a method the test adds reads it."""
        self.bus.call_sync(NAME, PATH, MOCK, "AddMethod",
                           GLib.Variant("(sssss)", (NAME, "TestNextId", "", "u", "ret = self.next_id")),
                           None, Gio.DBusCallFlags.NONE, 5000, None)
        reply = self.bus.call_sync(NAME, PATH, NAME, "TestNextId", None, GLib.VariantType("(u)"),
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def click(self, notification_id, action="default"):
        """The server reports that the user chose an action of a shown notification; a
        click on the notification itself is its "default" action."""
        args = [GLib.Variant("u", notification_id), GLib.Variant("s", action)]
        self.bus.call_sync(NAME, PATH, MOCK, "EmitSignal",
                           GLib.Variant("(sssav)", (NAME, "ActionInvoked", "us", args)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)
