"""Add to Home Screen from a script's settings, driven through the accessibility tree:
"Add to Applications" writes a launcher that the desktop starts (it runs the script
through the app's link and the app says it was added), which follows a rename and goes
with the script; "Open Home-Screen Page" hands the browser the page served on the
loopback interface until the settings close."""

import base64
import http.client
import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi, GLib

VELMORA = sys.argv.pop(1)


class HomeScreenTest(unittest.TestCase):
    sources = {"Echo": "log('from home screen: ' + config.runsFromHomeScreen)\n", "Other": "log('other')\n"}

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-homescreen-")
        self.env = gui.fresh_environment(self.home)
        self.scripts = gui.write_scripts(self.home, self.sources)
        self.applications = os.path.join(self.home, "data", "applications")
        # A browser that records the address it was asked to open.
        self.opened = os.path.join(self.home, "opened.txt")
        browser = os.path.join(self.home, "browser.sh")
        with open(browser, "w") as f:
            f.write('#!/bin/sh\nprintf %s "$1" > "' + self.opened + '"\n')
        os.chmod(browser, 0o700)
        os.makedirs(self.applications, exist_ok=True)
        with open(os.path.join(self.applications, "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser + " %u\n"
                    "MimeType=x-scheme-handler/http;\n")
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n")
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        self.grid = gui.find(self.main, "table", "Scripts")
        gui.find(self.grid, "push button", "Echo")

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def open_settings(self, script):
        subprocess.run([VELMORA, "velmora:///open?scriptName=%s&openSettings=true" % script], env=self.env,
                       check=True, timeout=gui.scaled(20))
        return gui.window(self.app, "Script Settings")

    def close_settings_and_script(self, settings):
        gui.click(self.app, gui.find(settings, "push button", "Close"))
        gui.poll(lambda: not gui.showing(settings), 10, "the settings to close")
        gone = lambda: not gui.find_all(self.main, "push button", "Done")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        try:
            gui.poll(gone, 3, "the script screen to close")
        except gui.GuiError:
            gui.click(self.app, gui.find(self.main, "push button", "Done"))
            gui.poll(gone, 10, "the script screen to close")

    def add_to_home_screen(self, settings, choice):
        gui.click(self.app, gui.find(settings, "push button", "Add to Home Screen"))
        gui.click(self.app, gui.find(settings, "menu item", choice))

    def launcher(self, script_file):
        inode = os.stat(os.path.join(self.scripts, script_file)).st_ino
        return os.path.join(self.applications, "app.velmora.Velmora.script-%d.desktop" % inode)

    @staticmethod
    def entry(path, key):
        keys = GLib.KeyFile()
        keys.load_from_file(path, GLib.KeyFileFlags.NONE)
        return keys.get_string("Desktop Entry", key)

    def context_menu(self, name, item):
        tile = gui.find(self.grid, "push button", name)
        gui.poll(lambda: tile.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the tile on screen")
        extents = tile.get_extents(Atspi.CoordType.WINDOW)
        Atspi.generate_mouse_event(extents.x + extents.width // 2, extents.y + extents.height // 2, "b3c")
        gui.click(self.app, gui.find(self.main, "menu item", item))

    def test_a_launcher_runs_the_script_follows_its_rename_and_goes_with_it(self):
        settings = self.open_settings("Echo")
        self.add_to_home_screen(settings, "Add to Applications")
        gui.find(settings, "label", "\u201cEcho\u201d was added to your applications.")
        gui.snapshot("app.velmora.Velmora", "/app/velmora/Velmora", "home-screen-launcher-added.png")
        launcher = self.launcher("Echo.js")
        self.assertTrue(os.path.exists(launcher))
        self.assertEqual(self.entry(launcher, "Name"), "Echo")
        self.assertTrue(os.path.exists(self.entry(launcher, "Icon")))
        self.close_settings_and_script(settings)

        # Started as the desktop starts it, it runs the script in the app.
        subprocess.run(["gio", "launch", launcher], env=self.env, check=True, timeout=gui.scaled(20))
        log = gui.find(self.main, "text", "Run log")
        gui.poll(lambda: "from home screen: true" in gui.text(log), 20, "the script's run from the launcher")

        self.context_menu("Echo", "Rename")
        alert = gui.window(self.app, "Rename Script")
        gui.set_text(self.app, gui.find(alert, "text", "Name"), "Echo \"100%\" $HOME")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        gui.poll(lambda: os.path.exists(launcher) and self.entry(launcher, "Name") == "Echo \"100%\" $HOME", 10,
                 "the launcher to follow the rename")
        self.assertIn("scriptName=Echo%%20%%22100%%25%%22%%20%%24HOME", self.entry(launcher, "Exec"))

        icon = self.entry(launcher, "Icon")
        self.context_menu("Echo \"100%\" $HOME", "Delete")
        gui.click(self.app, gui.find(gui.window(self.app, "Delete Script"), "push button", "Delete"))
        gui.poll(lambda: not os.path.exists(launcher), 10, "the launcher to go with its script")
        self.assertFalse(os.path.exists(icon))

    def test_the_home_screen_page_opens_in_the_browser_while_the_settings_show(self):
        settings = self.open_settings("Echo")
        self.add_to_home_screen(settings, "Open Home-Screen Page")
        gui.poll(lambda: os.path.exists(self.opened) and os.path.getsize(self.opened) > 0, 20, "the browser to be asked")
        with open(self.opened) as f:
            self.assertEqual(f.read(), "http://localhost:8245/home-screen")

        connection = http.client.HTTPConnection("127.0.0.1", 8245, timeout=10)
        connection.request("GET", "/home-screen")
        response = connection.getresponse()
        self.assertEqual(response.status, 307)
        location = response.getheader("Location")
        connection.close()
        prefix = "data:text/html;base64,"
        self.assertTrue(location.startswith(prefix))
        self.assertIn("<title>Echo</title>", base64.b64decode(location[len(prefix):]).decode())

        # The page's server goes with the settings.
        gui.click(self.app, gui.find(settings, "push button", "Close"))

        def refused():
            try:
                probe = http.client.HTTPConnection("127.0.0.1", 8245, timeout=2)
                probe.request("GET", "/home-screen")
                probe.getresponse()
                probe.close()
                return False
            except OSError:
                return True
        gui.poll(refused, 10, "the page's server to stop")


if __name__ == "__main__":
    unittest.main()
