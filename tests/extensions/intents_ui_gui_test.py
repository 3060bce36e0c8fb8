"""The window velmora-intents-ui shows for a Siri run's table or text, as a screen reader
meets it: listed under the program's name, its list, images and texts named, and closed
by its window's close command, after which the program ends."""

import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

INTENTS = sys.argv.pop(1)
INTENTS_UI = sys.argv.pop(1)


class IntentsUIWindow(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-intents-ui-")
        self.env = gui.fresh_environment(self.home)
        self.env.update({"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
                         "WEBKIT_DISABLE_DMABUF_RENDERER": "1"})

    def run_intent(self, script):
        """Runs `script` as Siri would; what it presents waits for the window."""
        # --no-windows: the test opens the window itself, to look at it.
        run = subprocess.run([INTENTS, "--no-windows"], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script, "texts": []}),
                             env=self.env, capture_output=True, text=True, timeout=gui.scaled(60))
        self.assertEqual(json.loads(run.stdout)["code"], 4, run.stdout + run.stderr)

    def show_window(self, check):
        """Opens the window, hands it to `check`, then closes it: the program ends."""
        process = subprocess.Popen([INTENTS_UI], env=self.env, stdout=subprocess.DEVNULL)
        try:
            app = gui.application("velmora-intents-ui")
            window = gui.window(app)
            check(window)
            gui.do_action(app, window, "window.close")
            self.assertEqual(process.wait(timeout=gui.scaled(20)), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_a_table_window_is_listed_under_the_program_and_named_throughout(self):
        picture = gui.write_dot_png(os.path.join(self.home, "dot.png"))
        self.run_intent("let t = new UITable()\nlet r = new UITableRow()\nr.addText('Row title')\n"
                        "r.addImage(Image.fromFile('%s'))\nt.addRow(r)\nawait t.present()\n" % picture)

        def check(window):
            gui.find(window, "label", "Row title")
            self.assertEqual([gui.name(n) for n in gui.find_all(window, "image")], ["Image"])
            self.assertEqual(gui.named_after_class(window, "list"), [])
        self.show_window(check)

    def test_a_text_taller_than_the_window_reads_as_one_named_text(self):
        self.run_intent("await QuickLook.present('Water the fern\\n'.repeat(2000))\n")

        def check(window):
            text = gui.find(window, "text", "Text")
            self.assertTrue(gui.text(text).startswith("Water the fern\nWater the fern\n"), gui.text(text)[:100])
            self.assertEqual(gui.named_after_class(window), [])
        self.show_window(check)

    def test_a_presented_result_opens_in_its_window_unless_asked_not_to(self):
        script = "await QuickLook.present('Fern watered')\n"
        stored = os.path.join(self.home, "data", "velmora", "Library", "siri_ui_specification")
        # Asked not to, velmora-intents opens nothing and the result stays stored.
        self.run_intent(script)
        self.assertTrue(os.path.exists(stored))
        os.remove(stored)
        # Otherwise the result opens in velmora-intents-ui, which reads it once.
        run = subprocess.run([INTENTS], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script}),
                             env=self.env, capture_output=True, text=True, timeout=gui.scaled(60))
        self.assertEqual(json.loads(run.stdout)["code"], 4, run.stdout + run.stderr)
        app = gui.application("velmora-intents-ui")
        window = gui.window(app)
        gui.find(window, "label", "Fern watered")
        gui.poll(lambda: not os.path.exists(stored), 10, "the result to be read once")
        gui.do_action(app, window, "window.close")
        gui.poll(lambda: not [w for w in gui.windows(app) if gui.showing(w)], 10, "the window to close")

    def test_a_text_window_has_the_size_it_reports_and_holds_its_text_in_it(self):
        # The size --dry-run reports is the window's, and the text keeps the lines it was
        # measured with: one line for a short text, none of them cut or pushed out.
        for text, lines in (("Hi there, short text", 1), ("Done", 1), ("Water the fern " * 6, 2)):
            with self.subTest(text=text):
                script = "await QuickLook.present(%s)\n" % json.dumps(text)
                self.run_intent(script)
                dry = subprocess.run([INTENTS_UI, "--dry-run"], env=self.env, capture_output=True, text=True,
                                     timeout=gui.scaled(20))
                reported = json.loads(dry.stdout)
                self.run_intent(script)

                def check(window):
                    label = gui.find(window, "label", text)
                    gui.poll(lambda: label.get_extents(Atspi.CoordType.WINDOW).height > 0, 5, "the text on screen")
                    shown = window.get_extents(Atspi.CoordType.SCREEN)
                    self.assertEqual((shown.width, shown.height), (math.ceil(reported["width"]), reported["height"]))
                    box = label.get_extents(Atspi.CoordType.WINDOW)
                    # Inside the margins: 8 on each side, 5 above and 8 below.
                    self.assertGreaterEqual(box.x, 8)
                    self.assertLessEqual(box.x + box.width, shown.width - 8)
                    self.assertEqual(box.height, reported["height"] - 13)
                    one_line = 22  # Inter at 18 pixels
                    self.assertAlmostEqual(box.height / one_line, lines, delta=0.3)
                self.show_window(check)


if __name__ == "__main__":
    unittest.main(verbosity=2)
