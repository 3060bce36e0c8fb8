"""The window velmora-intents-ui shows for a Siri run's table, as a screen reader meets
it: listed under the program's name, its list and images named, and closed by its
window's close command, after which the program ends."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui

INTENTS = sys.argv.pop(1)
INTENTS_UI = sys.argv.pop(1)


class IntentsUIWindow(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-intents-ui-")
        self.env = gui.fresh_environment(self.home)
        self.env.update({"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
                         "WEBKIT_DISABLE_DMABUF_RENDERER": "1"})

    def test_a_table_window_is_listed_under_the_program_and_named_throughout(self):
        picture = gui.write_dot_png(os.path.join(self.home, "dot.png"))
        script = ("let t = new UITable()\nlet r = new UITableRow()\nr.addText('Row title')\n"
                  "r.addImage(Image.fromFile('%s'))\nt.addRow(r)\nawait t.present()\n" % picture)
        run = subprocess.run([INTENTS], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script, "texts": []}),
                             env=self.env, capture_output=True, text=True, timeout=gui.scaled(60))
        self.assertEqual(json.loads(run.stdout)["code"], 4, run.stdout + run.stderr)

        process = subprocess.Popen([INTENTS_UI], env=self.env, stdout=subprocess.DEVNULL)
        try:
            app = gui.application("velmora-intents-ui")
            window = gui.window(app)
            gui.find(window, "label", "Row title")
            self.assertEqual([gui.name(n) for n in gui.find_all(window, "image")], ["Image"])
            self.assertEqual(gui.named_after_class(window, "list"), [])
            gui.do_action(app, window, "window.close")
            self.assertEqual(process.wait(timeout=gui.scaled(20)), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
