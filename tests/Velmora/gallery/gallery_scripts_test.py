"""Every script of the repository's gallery runs as shipped: each export file the index
names is run headless by velmora-run-script, with the gallery served on 127.0.0.1 by
scripts/serve-gallery and its folder's URL as the first text of the scripts that load from
it, in a session bus
of the test's own with a notification server. Each script must end without error and log
what it is for; where a desktop service is missing headless (a window, the keyring, the
calendars) the script must say so and end cleanly."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import velmora_atspi as gui
from notification_server import NotificationServer

RUN_SCRIPT = sys.argv.pop(1)
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
GALLERY = os.path.join(SOURCE, "gallery")

# What each script logs when run this way (regular expressions, each must match a line).
EXPECTED = {
    "planets-table": [r"^Loaded 8 planets \(HTTP 200\)\.$", r"^Jupiter: 95 moons, a day of 9\.9 hours$",
                      r"^The table is not shown here: "],
    "ask-first": [r"^Nobody to ask here \(.+\)\. Hello, everyone!$"],
    "sunset-widget": [r"^Sun image: 64 × 64$", r"^Widget ready: (before|after) sunset$"],
    "stretch-reminder": [r"^Scheduled for .+; 1 notification\(s\) waiting\.$"],
    "notebook": [r"^The notebook holds 1 line\(s\); the last one:$", r"  The notebook script ran\.$",
                 r"^Folder: notes\.txt$"],
    "secret-keeper": [r"^The keychain cannot be used: "],
    "feed-reader": [r"^3 item\(s\) in the feed:$", r"^• Reading feeds & files \(Wed, 09 Dec 2026 09:00:00 \+0000\)$"],
    # Run this way with a display, a script that names WebView starts the web engine.
    "web-counter": [r"^The page says: Count the clicks$"],
    # With Evolution Data Server on the bus the week's events, without it the reason.
    "this-week": [r"^(\d+ event\(s\) this week\.|The calendars cannot be read: .+)$"],
    "word-count": [r'^11 words, 1 line\(s\), 55 characters; the longest word is "Velmora"\.$'],
}


class GalleryScriptsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="velmora-gallery-scripts-")
        cls.env = gui.fresh_environment(cls.home)
        server = gui.start_dying_with_us([sys.executable, os.path.join(SOURCE, "scripts", "serve-gallery"), GALLERY],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        # Ended after the class however it ends, a failed set-up included.
        cls.addClassCleanup(gui.stop, server)
        line = server.stdout.readline().strip()
        assert line.startswith("VELMORA_GALLERY_URL="), line
        cls.index_url = line.split("=", 1)[1]
        cls.folder_url = urllib.parse.urljoin(cls.index_url, ".")
        cls.notifications = NotificationServer(cls.env, os.path.join(cls.home, "notifications.log"))
        with open(os.path.join(GALLERY, "v1", "index.json")) as f:
            cls.index = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.notifications.stop()

    def gallery_scripts(self):
        """The download URLs of every script the index names, each once."""
        found = []

        def add(script):
            if script["downloadURL"] not in found:
                found.append(script["downloadURL"])
        for section in self.index["sections"]:
            for item in section.get("items", []):
                if section["type"] == "scripts":
                    add(item)
                elif section["type"] == "featured" and "script" in item:
                    add(item["script"])
        return found

    def test_the_index_names_every_export_file_of_the_gallery_and_each_one_runs(self):
        urls = self.gallery_scripts()
        files = sorted(os.listdir(os.path.join(GALLERY, "v1", "scripts")))
        self.assertEqual(sorted(os.path.basename(u) for u in urls), files)
        self.assertEqual(sorted(EXPECTED), sorted(os.path.splitext(f)[0] for f in files))
        for url in urls:
            slug = os.path.splitext(os.path.basename(url))[0]
            with self.subTest(script=slug):
                with open(os.path.join(GALLERY, "v1", url)) as f:
                    record = json.load(f)
                path = os.path.join(self.home, record["name"] + ".js")
                with open(path, "w") as f:
                    f.write(record["script"])
                # Scripts that load from the gallery take its folder as their first text.
                texts = [self.folder_url] if "args.plainTexts[0] || \"https://gallery.velmora.app/v1/\"" in record["script"] else []
                run = subprocess.run([RUN_SCRIPT, "--timeout", "30", path, *texts], env=self.env,
                                     capture_output=True, text=True, timeout=gui.scaled(60))
                lines = run.stdout.splitlines()
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn("Script ended without error.", lines)
                for pattern in EXPECTED[slug]:
                    self.assertTrue(any(re.search(pattern, line) for line in lines),
                                    "%s: no line matches %r in:\n%s" % (slug, pattern, run.stdout))


if __name__ == "__main__":
    unittest.main()
