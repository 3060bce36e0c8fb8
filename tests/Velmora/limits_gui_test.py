"""A script run from the app that never lets the main loop turn is stopped at the app's
bound on a stretch, and one that makes the app grow past the bound on a run's memory is
stopped there: its alert says so, and the window answers again, for a script to open.
The engine's own JSC_watchdog (milliseconds) and the app's "--test-memory-limit-mb=N"
are the test hooks that bring the bounds within a moment. Run once on each engine path:
`glib` as the second argument refuses the engine's internals, where a loop of awaits
cannot be stopped (ExecutionTimeLimit.h), nor a single call that takes memory: there
only the busy loop and memory taken across timers are tried.

Every script that takes memory takes at most a few hundred megabytes even were its
bound not kept, so a regression fails its test without taking the machine down."""

import json
import os
import sys
import subprocess
import tempfile
import unittest

import velmora_atspi as gui

VELMORA = sys.argv.pop(1)
ON_THE_GLIB_PATH = len(sys.argv) > 1 and sys.argv.pop(1) == "glib"
STOPPED = "Error: The script was stopped because it ran for more than 1.5 seconds without a pause."
MEMORY_LIMIT_MB = 96
OUT_OF_MEMORY = "Error: The script was stopped because it used more than %d MB of memory." % MEMORY_LIMIT_MB


class StretchLimitTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-limits-")
        self.env = gui.fresh_environment(self.home)
        # The memory cases are to be stopped by their memory: a loaded machine stretching one
        # of their calls past the short time limit would stop them first, with the other alert.
        self.env["JSC_watchdog"] = "10000" if "memory" in self._testMethodName else "1500"
        if ON_THE_GLIB_PATH:
            self.env["VELMORA_ENGINE_PUBLIC_API"] = "1"
        self.sources = {"Busy": "log('busy')\nwhile (true) {}\n",
                        "Awaits": "log('awaiting')\nfor (;;) { await null }\n",
                        "Weather": "log('sunny')\n",
                        # The shapes that took the app past its memory, each scaled to
                        # stay within a few hundred megabytes.
                        "Filled": "new Array(4e7).fill(0)\nlog('filled')\n",
                        "Parsed": "const s = '[' + '1,'.repeat(2e7) + '1]'\nconst a = JSON.parse(s)\n"
                                  "const b = JSON.parse(s)\nlog('parsed ' + (a.length + b.length))\n",
                        "Timers": "let a = []\nfor (let i = 0; i < 40; i++) {\n  a.push(new Array(1e6).fill(i))\n"
                                  "  await new Promise(ok => Timer.schedule(1, false, ok))\n}\nlog('kept')\n"}
        # The same picture twice, as a script that shows two of them does, then a small one.
        self.picture, self.small = os.path.join(self.home, "picture.png"), os.path.join(self.home, "small.png")
        self.decoded = os.path.join(self.home, "decoded.json")
        self.sources["Pictures"] = (
            "const width = path => { const image = Image.fromData(Data.fromFile(path)); return image ? image.size.width : null }\n"
            "const first = width(%s), second = width(%s), small = width(%s)\n"
            "FileManager.local().writeString(%s, JSON.stringify([first, second, small]))\n"
            % (json.dumps(self.picture), json.dumps(self.picture), json.dumps(self.small), json.dumps(self.decoded)))
        gui.write_scripts(self.home, self.sources)
        self.process = subprocess.Popen([VELMORA, "--test-memory-limit-mb=%d" % MEMORY_LIMIT_MB], env=self.env)
        self.app = gui.application("velmora")
        self.main = gui.window(self.app, "Velmora")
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

    def check_stopped_and_answering(self, script, stopped=STOPPED):
        self.velmora("velmora:///run?scriptName=" + script)
        alert = self.alert_saying(stopped)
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

    # A run in the app had no memory bound: each of these ran until the system ended
    # the whole app, with every open screen.
    @unittest.skipIf(ON_THE_GLIB_PATH, "the engine's public API cannot end a single call")
    def test_a_run_that_takes_memory_in_one_call_is_stopped_and_the_app_goes_on(self):
        for script in ("Filled", "Parsed"):
            with self.subTest(script=script):
                self.check_stopped_and_answering(script, OUT_OF_MEMORY)

    def test_a_run_that_takes_memory_across_timers_is_stopped_and_the_app_goes_on(self):
        self.check_stopped_and_answering("Timers", OUT_OF_MEMORY)

    def test_a_picture_is_decoded_only_when_its_pixels_fit_in_the_bound(self):
        # Decoded, 4000 x 4000 pixels take 61 MB: the first fits in the bound, the second
        # would take the app past it (a decode cannot be stopped halfway) and reads as no
        # image; a small one still fits.
        gui.write_png(self.picture, 4000, 4000)
        gui.write_png(self.small, 500, 500)
        self.velmora("velmora:///run?scriptName=Pictures")
        gui.poll(lambda: os.path.exists(self.decoded), gui.scaled(30), "the script to decode the pictures")
        self.assertEqual(json.loads(gui.file_text(self.decoded)), [4000, None, 500])


if __name__ == "__main__":
    unittest.main()
