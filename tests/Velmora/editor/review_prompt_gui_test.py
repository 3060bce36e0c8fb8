"""The review request as a user meets it, driven through the accessibility tree: after
enough use, closing a script screen with Done asks whether to open the project's page;
either answer is recorded with the build, the counters start again, and the same build
is not asked about again."""

import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import GLib

VELMORA = sys.argv.pop(1)
TITLE = "Enjoying Velmora?"
EVENTS = "app.velmora.Velmora.AppEventsStore."
INFO = "app.velmora.Velmora.AppInfoStore."


class ReviewPromptTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-review-")
        self.env = gui.fresh_environment(self.home)
        # A GTK critical of the script screen ends the app: the test then fails.
        self.env["G_DEBUG"] = "fatal-criticals"
        gui.write_scripts(self.home, {"Alpha": "log('alpha')\n"})
        self.suite = os.path.join(self.home, "data", "velmora", "Library", "Preferences", "group.app.velmora.Velmora.gvariant")
        # Enough use for a first request: five good runs and two new scripts.
        self.write_suite({EVENTS + "scriptsSuccessfullyRunSinceLastReviewPrompt": GLib.Variant("t", 5),
                          EVENTS + "scriptsCreatedSinceLastReviewPrompt": GLib.Variant("t", 2)})
        # A browser that records the address it was asked to open.
        self.opened = os.path.join(self.home, "opened.txt")
        browser = os.path.join(self.home, "browser.sh")
        with open(browser, "w") as f:
            f.write('#!/bin/sh\nprintf %s "$1" > "' + self.opened + '"\n')
        os.chmod(browser, 0o700)
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=" + browser + " %u\n"
                    "MimeType=x-scheme-handler/https;\n")
        with open(os.path.join(self.home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n")
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def write_suite(self, values):
        os.makedirs(os.path.dirname(self.suite), exist_ok=True)
        with open(self.suite, "wb") as f:
            f.write(GLib.Variant("a{sv}", values).get_data_as_bytes().get_data())

    def raw_suite(self):
        with open(self.suite, "rb") as f:
            suite = GLib.Variant.new_from_bytes(GLib.VariantType("a{sv}"), GLib.Bytes.new(f.read()), False)
        return {suite.get_child_value(i).get_child_value(0).get_string(): suite.get_child_value(i).get_child_value(1).get_variant()
                for i in range(suite.n_children())}

    def stored(self):
        return {key: value.unpack() for key, value in self.raw_suite().items()}

    def open_and_close_script(self):
        subprocess.run([VELMORA, "velmora:///open?scriptName=Alpha"], env=self.env, check=True, timeout=gui.scaled(20))
        # GTK drops a click on a button it has not drawn yet: press Done again then.
        gone = lambda: not gui.find_all(self.main, "push button", "Done")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        try:
            gui.poll(gone, 3, "the script screen to close")
        except gui.GuiError:
            gui.click(self.app, gui.find(self.main, "push button", "Done"))
            gui.poll(gone, 10, "the script screen to close")

    def prompt_shown(self):
        return [w for w in gui.windows(self.app) if gui.name(w) == TITLE and gui.showing(w)]

    def test_done_after_enough_use_offers_the_project_page_once_per_build(self):
        self.open_and_close_script()
        alert = gui.window(self.app, TITLE)
        gui.click(self.app, gui.find(alert, "push button", "Write a Review"))
        gui.poll(lambda: os.path.exists(self.opened) and os.path.getsize(self.opened) > 0, 10, "the browser")
        with open(self.opened) as f:
            self.assertEqual(f.read(), "https://velmora.app/")
        stored = self.stored()
        self.assertTrue(stored[INFO + "havePromptedForReview"])
        self.assertTrue(stored[INFO + "lastVersionPromptedForReview"])
        self.assertEqual(stored[EVENTS + "scriptsSuccessfullyRunSinceLastReviewPrompt"], 0)
        self.assertEqual(stored[EVENTS + "scriptsCreatedSinceLastReviewPrompt"], 0)

        # The same build is not asked about again, however much use follows.
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))
        values = self.raw_suite()
        for counter in ("scriptsSuccessfullyRunSinceLastReviewPrompt", "scriptsCreatedSinceLastReviewPrompt"):
            values[EVENTS + counter] = GLib.Variant("t", 50)
        self.write_suite(values)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        self.open_and_close_script()
        gui.find(self.main, "table", "Scripts")
        self.assertFalse(self.prompt_shown())

    def test_not_now_is_recorded_and_opens_nothing(self):
        self.open_and_close_script()
        alert = gui.window(self.app, TITLE)
        gui.click(self.app, gui.find(alert, "push button", "Not Now"))
        gui.poll(lambda: not gui.showing(alert), 10, "the alert to close")
        self.assertTrue(self.stored()[INFO + "havePromptedForReview"])
        self.assertFalse(os.path.exists(self.opened))


if __name__ == "__main__":
    unittest.main()
