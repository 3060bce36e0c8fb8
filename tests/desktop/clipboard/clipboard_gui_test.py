"""The programs that show no window (velmora-run-script, velmora-intents, velmora-widget)
use the desktop's clipboard where a display is available: what one copies, another
program pastes, also after the copying program has ended; each copy is held by one
velmora-clipboard, which ends when another program copies. Without a display each
program's pasteboard stays its own."""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui

RUN_SCRIPT = sys.argv.pop(1)
INTENTS = sys.argv.pop(1)
WIDGET = sys.argv.pop(1)


class ClipboardTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-clipboard-")
        self.env = gui.fresh_environment(self.home)

    def tearDown(self):
        # The holders of this test's copies: they would end with the display anyway.
        for pid in self.holders():
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.home, ignore_errors=True)

    def holders(self):
        """The velmora-clipboard processes holding a copy made in this test."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % entry) as f:
                    if f.read().strip() != "velmora-clipboa":
                        continue
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if ("HOME=%s" % self.home).encode() not in f.read().split(b"\0"):
                        continue
            except OSError:
                continue
            found.append(int(entry))
        return found

    def run_script(self, source, env=None):
        path = os.path.join(self.home, "script.js")
        with open(path, "w") as f:
            f.write(source)
        done = subprocess.run([RUN_SCRIPT, path], env=env or self.env, capture_output=True, text=True,
                              timeout=gui.scaled(30))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout.splitlines()

    def intent_output(self, script):
        """What an inline intent's script set as its output, as text."""
        done = subprocess.run([INTENTS, "--no-windows"], input=json.dumps({"intent": "RunScriptInlineIntent", "script": script}),
                              env=self.env, capture_output=True, text=True, timeout=gui.scaled(30))
        response = json.loads(done.stdout)
        self.assertEqual(response["code"], 4, done.stdout + done.stderr)
        return base64.b64decode(response["output"]["data"]).decode()

    def test_a_copy_outlives_the_program_and_reaches_every_other_program(self):
        # Copied by a script run that then ends: the desktop still pastes it.
        self.run_script("Pasteboard.copy('from a script run')\n")
        self.assertEqual(gui.clipboard_text(os.environ["DISPLAY"]), "from a script run")
        # Each program copies for the others, and pastes what another copied.
        self.assertEqual(self.intent_output("Script.setShortcutOutput(Pasteboard.paste())"), "from a script run")
        self.intent_output("Pasteboard.copyString('from an intent'); Script.setShortcutOutput('done')")
        self.assertIn("from an intent", self.run_script("log(Pasteboard.pasteString())\n"))
        gui.write_scripts(self.home, {"Copier": "Pasteboard.copy('from a widget')\n"
                                                "let w = new ListWidget(); w.addText('copied'); Script.setWidget(w)\n"})
        timeline = subprocess.run([WIDGET, "timeline", "--family", "small", "--script", "Copier"], env=self.env,
                                  capture_output=True, text=True, timeout=gui.scaled(60))
        self.assertEqual(json.loads(timeline.stdout)["entries"][0]["view"], "content", timeline.stdout + timeline.stderr)
        self.assertEqual(gui.clipboard_text(os.environ["DISPLAY"]), "from a widget")
        # One holder for the one copy on the clipboard: the earlier ones ended when it was replaced.
        gui.poll(lambda: len(self.holders()) == 1, 5, lambda: "one holder, not %d" % len(self.holders()))

    def test_an_image_copied_by_one_program_is_pasted_by_another(self):
        picture = gui.write_png(os.path.join(self.home, "tile.png"), 3, 2)
        self.run_script("Pasteboard.copyImage(Image.fromFile('%s'))\n" % picture)
        self.assertEqual(self.intent_output("let i = Pasteboard.pasteImage();"
                                            " Script.setShortcutOutput(i ? i.size.width + 'x' + i.size.height : 'none')"), "3x2")
        # An image is no text.
        self.assertEqual(self.intent_output("Script.setShortcutOutput(String(Pasteboard.pasteString()))"), "null")

    def test_without_a_display_the_pasteboard_is_the_programs_own(self):
        self.run_script("Pasteboard.copy('on the desktop')\n")
        headless = dict(self.env)
        headless.pop("DISPLAY", None)
        headless.pop("WAYLAND_DISPLAY", None)
        lines = self.run_script("log(String(Pasteboard.paste())); Pasteboard.copy('kept inside'); log(Pasteboard.paste())\n",
                                env=headless)
        self.assertEqual(lines[:2], ["null", "kept inside"])
        self.assertEqual(gui.clipboard_text(os.environ["DISPLAY"]), "on the desktop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
