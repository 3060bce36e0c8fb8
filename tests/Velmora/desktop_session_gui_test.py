"""What the app does with the desktop session around it, as a user meets it: a launch
records the version and build it is; a script run keeps the screen from going idle
through the session manager (a python3-dbusmock stand-in on the test's bus) until the
run ends, fails or its screen is closed; the update alert's Download opens the download
page with the desktop's handler of web links (a stand-in browser that records what it
was given), for a feed a loopback server publishes; the desktop's colour scheme, changed
in its settings while the app shows a script (no settings portal runs), turns the window
and the script's text dark and light again at once."""

import http.server
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest

import velmora_atspi as gui
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Atspi, GdkPixbuf, Gio, GLib

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
INFO = "app.velmora.Velmora.AppInfoStore."
SESSION_MANAGER = ("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager")
# GTK's flag for an inhibit of idle.
INHIBIT_IDLE = 8


def bus_call(name, path, interface, method, parameters=None):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return bus.call_sync(name, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, -1, None)


def brightness(path, box=None):
    """The mean brightness (0 to 255) of the picture at `path`, or of its `box` (x, y,
    width, height)."""
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    x, y, width, height = box or (0, 0, picture.get_width(), picture.get_height())
    pixels, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    total = count = 0
    for row in range(y, y + height, 2):
        for column in range(x, x + width, 2):
            at = row * stride + column * channels
            total += (pixels[at] + pixels[at + 1] + pixels[at + 2]) // 3
            count += 1
    return total / count


class DesktopSessionTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-session-")
        self.env = gui.fresh_environment(self.home)
        # Runs wait for a file the test writes: the test decides when each ends.
        self.go = os.path.join(self.home, "go")
        wait = ("let f = FileManager.local()\n"
                "while (!f.fileExists(%s)) await new Promise(r => Timer.schedule(20, false, r))\n" % json.dumps(self.go))
        self.scripts = gui.write_scripts(self.home, {"Waiting": wait + "log('went')\n",
                                                     "Failing": wait + "throw new Error('stop')\n"})
        self.process = None

    def tearDown(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))

    def launch(self):
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def stored(self):
        suite = os.path.join(self.home, "data", "velmora", "Library", "Preferences", "group.app.velmora.Velmora.gvariant")
        with open(suite, "rb") as f:
            values = GLib.Variant.new_from_bytes(GLib.VariantType("a{sv}"), GLib.Bytes.new(f.read()), False)
        return {values.get_child_value(i).get_child_value(0).get_string():
                values.get_child_value(i).get_child_value(1).get_variant().unpack() for i in range(values.n_children())}

    def test_a_launch_records_its_version_and_build(self):
        shown = subprocess.run([VELMORA, "--version"], env=self.env, check=True, capture_output=True, text=True,
                               timeout=gui.scaled(20)).stdout
        version, build = re.match(r"velmora \(Velmora\) (\S+), build (\S+)", shown).groups()
        self.launch()
        gui.poll(lambda: INFO + "buildNumber" in self.stored(), 10, "the build in the app's suite")
        stored = self.stored()
        self.assertEqual((stored[INFO + "versionNumber"], stored[INFO + "buildNumber"]), (version, build))

    def start_session_manager(self):
        """A session manager that hands out cookies 1, 2, … and records every call."""
        server = gui.start_dying_with_us(["/usr/bin/python3", "-m", "dbusmock", *SESSION_MANAGER],
                                         env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(gui.stop, server)
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "10", SESSION_MANAGER[0]],
                       env=self.env, check=True, timeout=gui.scaled(20))
        for method, in_signature, out_signature, code in (
                ("Inhibit", "susu", "u", "self.cookies = getattr(self, 'cookies', 0) + 1\nret = self.cookies"),
                ("Uninhibit", "u", "", ""),
                # GTK registers the app as a client of the session as it starts.
                ("RegisterClient", "ss", "o", "ret = '/org/gnome/SessionManager/Client1'")):
            bus_call(SESSION_MANAGER[0], SESSION_MANAGER[1], "org.freedesktop.DBus.Mock", "AddMethod",
                     GLib.Variant("(sssss)", (SESSION_MANAGER[2], method, in_signature, out_signature, code)))

    def calls(self, method):
        reply = bus_call(SESSION_MANAGER[0], SESSION_MANAGER[1], "org.freedesktop.DBus.Mock", "GetMethodCalls",
                         GLib.Variant("(s)", (method,)))
        return [arguments for _, arguments in reply.unpack()[0]]

    def held(self):
        """The cookies of the idle inhibits the app holds now."""
        taken = [i + 1 for i, arguments in enumerate(self.calls("Inhibit")) if arguments[3] == INHIBIT_IDLE]
        released = [arguments[0] for arguments in self.calls("Uninhibit")]
        return [cookie for cookie in taken if cookie not in released]

    def run_from_the_list(self, name):
        grid = gui.find(self.main, "table", "Scripts")
        gui.click(self.app, gui.find(grid, "push button", name))

    def let_runs_end(self):
        with open(self.go, "w"):
            pass

    def test_runs_keep_the_screen_awake_until_they_end_fail_or_their_screen_closes(self):
        self.start_session_manager()
        self.launch()
        self.assertEqual(self.calls("Inhibit"), [])

        # A run from the list: held while it runs, released when it ends.
        self.run_from_the_list("Waiting")
        gui.poll(lambda: self.held() == [1], 10, "an inhibit of idle while the script runs")
        reason = self.calls("Inhibit")[0][2]
        self.assertEqual(reason, "A script is running")
        self.let_runs_end()
        gui.poll(lambda: self.held() == [], 10, "the inhibit to be released when the run ends")
        gui.poll(lambda: "went" in gui.text(gui.find(self.main, "text", "Run log")), 10, "the run's line")

        # A run that fails releases it as well.
        os.remove(self.go)
        self.run_from_the_list("Failing")
        gui.poll(lambda: self.held() == [2], 10, "an inhibit while the failing script runs")
        self.let_runs_end()
        alert = gui.window(self.app, "An Exception Occurred")
        self.assertEqual(self.held(), [])
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

        # A run in the script screen, stopped by closing the screen while it runs.
        os.remove(self.go)
        subprocess.run([VELMORA, "velmora:///run?scriptName=Waiting&openEditor=true"], env=self.env, check=True,
                       timeout=gui.scaled(20))
        gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: self.held() == [3], 10, "an inhibit while the script screen's run goes")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.poll(lambda: self.held() == [], 10, "the inhibit to be released with the screen")
        self.assertEqual(len(self.calls("Inhibit")), 3)

    def test_the_update_alerts_download_opens_the_download_page_in_the_browser(self):
        class Feed(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = json.dumps({"buildNumber": 2147483647}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass
        server = http.server.HTTPServer(("127.0.0.1", 0), Feed)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.env["VELMORA_UPDATE_FEED_URL"] = "http://127.0.0.1:%d/latest-build.json" % server.server_port
        # A browser that records the address it was asked to open.
        opened = os.path.join(self.home, "opened.txt")
        browser = os.path.join(self.home, "browser.sh")
        with open(browser, "w") as f:
            f.write('#!/bin/sh\nprintf %s "$1" > "' + opened + '"\n')
        os.chmod(browser, 0o700)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser + " %u\n"
                    "MimeType=x-scheme-handler/https;\n")
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n")

        self.launch()
        # The check runs when the app becomes active: without a window manager, when the
        # pointer enters its window.
        e = self.main.get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height // 2, "abs")
        alert = gui.window(self.app, "Update Available")
        gui.click(self.app, gui.find(alert, "push button", "Download"))
        gui.poll(lambda: os.path.exists(opened) and os.path.getsize(opened) > 0, 10, "the browser")
        with open(opened) as f:
            self.assertEqual(f.read(), "https://velmora.app/mac-beta/")


    def test_the_desktops_colour_scheme_is_followed_as_it_changes(self):
        # Without a settings portal the app read the desktop's scheme at its start only:
        # the open window stayed light until a restart. The settings service starts on
        # the test's bus at the first change, with the test's home.
        gui.write_scripts(self.home, {"Notes": "// " + "notes\n" * 40})
        Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment",
            GLib.Variant("(a{ss})", ({key: self.env[key] for key in ("HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                                                                    "XDG_DATA_HOME", "XDG_CACHE_HOME")},)),
            None, Gio.DBusCallFlags.NONE, -1, None)

        def scheme(value):
            subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", value], env=self.env,
                           check=True, timeout=gui.scaled(20))
        scheme("default")
        self.launch()
        subprocess.run([VELMORA, "velmora:///open?scriptName=Notes"], env=self.env, check=True, timeout=gui.scaled(20))
        editor = gui.find(self.main, "text", "Script editor")
        box = editor.get_extents(Atspi.CoordType.WINDOW)
        # The middle of the script's text, clear of its first lines' ink.
        text = (box.x + box.width // 4, box.y + box.height // 4, box.width // 2, box.height // 2)

        def looks(name):
            path = gui.snapshot(BUS_NAME, OBJECT_PATH, name)
            return brightness(path), brightness(path, text)

        window, code = looks("desktop-scheme-light.png")
        self.assertGreater(window, 160)
        self.assertGreater(code, 160)
        for value, name, dark in (("prefer-dark", "desktop-scheme-dark.png", True),
                                  ("default", "desktop-scheme-light-again.png", False)):
            scheme(value)
            # The window's style, the editor's theme: each follows the one answer.
            drawn = gui.poll(lambda: (lambda seen: seen if all((v < 90) == dark for v in seen) else None)(looks(name)),
                             20, "the window and the script's text to turn " + ("dark" if dark else "light"))
            self.assertEqual([v < 90 for v in drawn], [dark, dark], name)
        self.assertIsNone(self.process.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
