"""A script run from the app that never lets the main loop turn is stopped at the app's
bound on a stretch: its alert says so, and the window answers again, for a script to
open. The engine's own JSC_watchdog (milliseconds),
the test hook of the bound, brings it within a moment. Run once on each engine path:
`glib` as the second argument refuses the engine's internals, where a loop of awaits
cannot be stopped (ExecutionTimeLimit.h) and only the busy loop is tried."""

import sys
import subprocess
import tempfile
import unittest

import velmora_atspi as gui

VELMORA = sys.argv.pop(1)
ON_THE_GLIB_PATH = len(sys.argv) > 1 and sys.argv.pop(1) == "glib"
STOPPED = "Error: The script was stopped because it ran for more than 1.5 seconds without a pause."


class StretchLimitTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-limits-")
        self.env = gui.fresh_environment(self.home)
        self.env["JSC_watchdog"] = "1500"
        if ON_THE_GLIB_PATH:
            self.env["VELMORA_ENGINE_PUBLIC_API"] = "1"
        self.sources = {"Busy": "log('busy')\nwhile (true) {}\n",
                        "Awaits": "log('awaiting')\nfor (;;) { await null }\n",
                        "Weather": "log('sunny')\n"}
        gui.write_scripts(self.home, self.sources)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def velmora(self, *arguments):
        # A second instance hands its command line over and ends: it returns only
        # while the running one answers on the bus.
        subprocess.run([VELMORA, *arguments], env=self.env, check=True, timeout=gui.scaled(20))

    def alert_saying(self, text):
        return gui.poll(lambda: next((w for w in gui.windows(self.app)
                                      if w != self.main and gui.showing(w) and gui.find_all(w, "label", text)), None),
                        gui.scaled(20), "an alert saying %r" % text)

    def check_stopped_and_answering(self, script):
        self.velmora("velmora:///run?scriptName=" + script)
        alert = self.alert_saying(STOPPED)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        # The window answers: a script opens.
        self.velmora("velmora:///open?scriptName=Weather")
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith(self.sources["Weather"]), 10, "the opened script's source")

    def test_a_busy_loop_is_stopped_and_the_window_answers_again(self):
        self.check_stopped_and_answering("Busy")

    @unittest.skipIf(ON_THE_GLIB_PATH, "the engine's public API cannot end a loop of awaits")
    def test_a_loop_of_awaits_is_stopped_and_the_window_answers_again(self):
        self.check_stopped_and_answering("Awaits")

    def test_a_stop_in_the_script_screen_shows_the_alert_too(self):
        # The screen's own Run showed a red line in its log only, where a tile or a link
        # shows the alert: both the link's run in the screen and its Run button.
        self.velmora("velmora:///run?scriptName=Busy&openEditor=true")
        for run_again in (None, lambda: gui.click(self.app, gui.find(self.main, "push button", "Run"))):
            if run_again:
                run_again()
            alert = self.alert_saying(STOPPED)
            gui.click(self.app, gui.find(alert, "push button", "OK"))
            gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        gui.find(self.main, "text", "Script editor")


if __name__ == "__main__":
    unittest.main()
