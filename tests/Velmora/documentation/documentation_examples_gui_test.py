"""The documentation's examples that present something (marked "```js app": alerts,
tables, pickers, previews, web views, the share sheet, mail) and the Getting Started
example run in velmora as a user's scripts, each started by a run link. What an example
presents is answered through the accessibility tree as a user would (the alert's first
button, the picker's Done, a file typed into the chooser, a table's row or its Close
button), and the run must end without an exception or a logged error, with the lines
the example logs in the run log.

Examples that reach the network get a server on 127.0.0.1 instead: the test rewrites
an example's https URLs to it (https://HOST/PATH is asked as /HOST/PATH), and serves the
Getting Started example's JSON and the browser example's page from fixtures. The mail
example hands its draft to an xdg-email of the test's own, which records it."""

import glob
import http.server
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
DOCS = os.path.join(SOURCE, "docs")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "examples")
RETURN, TAB, DOWN = 0xff0d, 0xff09, 0xff54


def example_of(path):
    """(marking, code) of the file's example: the code block after "## Example"."""
    with open(path) as f:
        lines = f.read().splitlines()
    start = lines.index("## Example")
    fence = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("```"))
    end = next(i for i in range(fence + 1, len(lines)) if lines[i].startswith("```"))
    return lines[fence][3:].strip(), "\n".join(lines[fence + 1:end]) + "\n"


def app_examples():
    """{page title: code} of every example marked to run in the app, and Getting Started."""
    found = {}
    for path in sorted(glob.glob(os.path.join(DOCS, "classes", "*.md"))):
        marking, code = example_of(path)
        if marking == "js app":
            found[os.path.splitext(os.path.basename(path))[0]] = code
    found["Getting Started"] = example_of(os.path.join(DOCS, "getting-started.md"))[1]
    return found


class LoopbackServer:
    """Answers /HOST/PATH from the fixtures the test names, and counts what was asked."""

    def __init__(self, routes):
        self.routes, self.asked = routes, []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.asked.append(self.path)
                route = server.routes.get(self.path)
                if route is None:
                    self.send_error(404)
                    return
                content_type, file = route
                with open(os.path.join(FIXTURES, file), "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def rewrite(self, code):
        return re.sub(r"https://([A-Za-z0-9.-]+)/", lambda m: self.base + m.group(1) + "/", code)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def key(keysym):
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)


class PresentingExamplesTest(unittest.TestCase):
    examples = app_examples()

    @classmethod
    def setUpClass(cls):
        cls.server = LoopbackServer({
            "/api.github.com/repos/tc39/ecma262/contributors": ("application/json", "contributors.json"),
            "/example.com/": ("text/html", "example-page.html")})

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-examples-")
        self.env = gui.fresh_environment(self.home)
        self.process = None

    def tearDown(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def start(self, page):
        """Puts the page's example in the scripts folder, starts the app and runs it by
        its run link; returns the script's name."""
        name = "Example " + page
        gui.write_scripts(self.home, {name: self.server.rewrite(self.examples[page])})
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        self.grid = gui.find(self.main, "table", "Scripts")
        gui.find(self.grid, "push button", name)
        subprocess.run([VELMORA, "velmora:///run?scriptName=" + urllib.parse.quote(name)], env=self.env, check=True,
                       timeout=gui.scaled(20))
        return name

    def presented(self, title):
        """The window of that title the run presented. File choosers report no "showing"
        state: windows are found by name among the app's children."""
        return gui.poll(lambda: next((w for w in gui.children(self.app) if gui.name(w) == title), None),
                        30,
                        lambda: "window %r (the app shows %r%s)" % (
                            title, [gui.name(w) for w in gui.children(self.app)],
                            "" if self.process.poll() is None else "; it ended with %s" % self.process.returncode))

    def finished(self, name, lines):
        """The run ended with no exception and no logged error, and its log holds
        `lines` (regular expressions, each matching a line of it)."""
        try:
            gui.poll(lambda: gui.find_all(self.grid, "push button", "Edit " + name), gui.scaled(30), "the run to end")
        finally:
            shown = [gui.name(w) for w in gui.windows(self.app) if gui.showing(w)]
        for alert in ("An Exception Occurred", "The Script Logged Errors"):
            if alert in shown:
                window = gui.window(self.app, alert)
                self.fail("%s: %s" % (alert, [gui.text(n) for n in gui.find_all(window, "label")]))
        # Each line after its time.
        logged = [re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: ", "", entry)
                  for entry in gui.text(gui.find(self.main, "text", "Run log")).splitlines()] if lines else []
        for line in lines:
            self.assertTrue(any(re.search(line, entry) for entry in logged), "%r not in the log %r" % (line, logged))

    def test_every_example_marked_for_the_app_is_answered_here(self):
        self.assertEqual(sorted(self.examples), sorted(name[len("test_"):].replace("_", " ")
                                                       for name in dir(self) if name.startswith("test_") and
                                                       name != "test_every_example_marked_for_the_app_is_answered_here"))

    def test_Alert(self):
        name = self.start("Alert")
        alert = self.presented("Rename")
        gui.find(alert, "label", "Give the file a new name.")
        self.snapshot("example-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "Rename"))
        self.finished(name, [r"^New name: notes\.txt$"])

    def test_DatePicker(self):
        name = self.start("DatePicker")
        sheet = self.presented("Pick a Date and Time")
        gui.click(self.app, gui.find(sheet, "push button", "Done"))
        self.finished(name, [r"^Picked .+\d{4}"])

    def test_DocumentPicker(self):
        picked = os.path.join(self.home, "notes.txt")
        with open(picked, "w") as f:
            f.write("Read from the picked file")
        exported = os.path.join(self.home, "exported.txt")
        name = self.start("DocumentPicker")
        chooser = self.presented("Choose a Document")
        # Typing a path that starts with "/" opens the chooser's location field.
        Atspi.generate_keyboard_event(0, "/", Atspi.KeySynthType.STRING)
        location = gui.poll(lambda: next((t for t in gui.find_all(chooser, "text") if gui.text(t) == "/"), None),
                            10, "the location field")
        Atspi.generate_keyboard_event(0, picked[1:], Atspi.KeySynthType.STRING)
        gui.poll(lambda: gui.text(location) == picked, 10, "the typed path")
        # The chooser's Open button, not Return: on a busy machine the location field is
        # still completing the folder it names when Return arrives, and takes the key
        # for its completion instead of opening the file.
        # GTK names the button after its mnemonic label and its text ("_Open Open").
        open_button = gui.poll(lambda: next((b for b in gui.find_all(chooser, "push button")
                                             if gui.name(b).split(" ")[-1] == "Open"), None), 10, "the Open button")
        gui.click(self.app, open_button)
        # The export offers the example's file name; a whole path typed over it saves there.
        export = self.presented("Export")
        field = gui.poll(lambda: next((t for t in gui.find_all(export, "text") if gui.text(t) == "hello.txt"), None),
                         10, "the name field holding hello.txt")
        gui.set_text(self.app, field, exported)
        gui.poll(lambda: gui.text(field) == exported, 10, "the typed path")
        key(RETURN)
        self.finished(name, [r"^Read from the picked file$"])
        with open(exported) as f:
            self.assertEqual(f.read(), "Hello")

    def test_ListWidget(self):
        name = self.start("ListWidget")
        preview = self.presented("Widget")
        self.snapshot("example-list-widget.png")
        gui.click(self.app, gui.find(preview, "push button", "Close"))
        self.finished(name, [])

    def test_Mail(self):
        # The desktop's mail program is the test's: it records the draft it is handed.
        bin_folder = os.path.join(self.home, "bin")
        os.makedirs(bin_folder)
        record = os.path.join(self.home, "xdg-email.args")
        with open(os.path.join(bin_folder, "xdg-email"), "w") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > %s\n" % shlex.quote(record))
        os.chmod(os.path.join(bin_folder, "xdg-email"), 0o755)
        self.env["PATH"] = bin_folder + os.pathsep + self.env["PATH"]
        name = self.start("Mail")
        self.finished(name, [])
        with open(record) as f:
            arguments = f.read().splitlines()
        mailto = arguments[-1]
        self.assertTrue(mailto.startswith("mailto:team@example.com?"), mailto)
        self.assertIn("subject=Weekly%20report", mailto)
        attachment = arguments[arguments.index("--attach") + 1]
        self.assertEqual(os.path.basename(attachment), "report.txt")

    def test_QuickLook(self):
        name = self.start("QuickLook")
        preview = self.presented("Root")
        gui.find(preview, "push button", "city")
        gui.click(self.app, gui.find(preview, "push button", "Close"))
        self.finished(name, [r"^The preview was closed\.$"])

    def test_Safari(self):
        name = self.start("Safari")
        # Named after the page's title once the page from the loopback server has loaded.
        browser = self.presented("Example Page")
        gui.click(self.app, gui.find(browser, "push button", "Close"))
        self.finished(name, [r"^The browser window was closed\.$"])
        self.assertIn("/example.com/", self.server.asked)

    def test_ShareSheet(self):
        name = self.start("ShareSheet")
        sheet = self.presented("Share")
        gui.find(sheet, "label", "2 items")
        gui.click(self.app, gui.find(sheet, "push button", "Copy"))
        self.finished(name, [r"^Shared via "])
        self.assertTrue(gui.clipboard_text(self.env["DISPLAY"]).startswith("Meeting notes"))

    def test_Speech(self):
        # Spoken through the desktop's speech service when one runs; nothing to answer.
        name = self.start("Speech")
        self.finished(name, [])

    def test_UITable(self):
        name = self.start("UITable")
        table = self.presented("Table")
        gui.find(table, "label", "Mars")
        # From the keyboard: Tab reaches a row, Down goes to Mars's, Enter selects it
        # (and a selected row closes the table).
        def focused_row():
            return next((n for n in gui.find_all(table, "list item") if gui.states(n).contains(Atspi.StateType.FOCUSED)),
                        None)

        def focus_on(text):
            row = focused_row()
            if row is not None and any(gui.name(n) == text for n in gui.find_all(row, "label")):
                return row
            key(TAB if row is None else DOWN)
            return None
        gui.poll(lambda: focus_on("Mars"), 10, "Mars's row to take the focus")
        key(RETURN)
        self.finished(name, [r"^Picked row 2$"])

    def test_UITableRow(self):
        name = self.start("UITableRow")
        table = self.presented("Table")
        gui.click(self.app, gui.find(table, "push button", "Open"))
        gui.click(self.app, gui.find(table, "push button", "Close"))
        self.finished(name, [r"^Opening the inbox$"])

    def test_WebView(self):
        name = self.start("WebView")
        # The page has no title: its window is named after the script that shows it.
        page = self.presented(name)
        gui.click(self.app, gui.find(page, "push button", "Close"))
        self.finished(name, [r"^Hello$"])

    def test_Getting_Started(self):
        name = self.start("Getting Started")
        table = self.presented("Table")
        gui.find(table, "label", "marigold")
        gui.find(table, "label", "412 contributions")
        self.snapshot("example-getting-started.png")
        gui.click(self.app, gui.find(table, "push button", "Close"))
        self.finished(name, [])
        self.assertIn("/api.github.com/repos/tc39/ecma262/contributors", self.server.asked)


if __name__ == "__main__":
    unittest.main(verbosity=2)
