"""A script run with the app's run context, answered as a user would through the
accessibility tree: the share sheet's Copy, then the in-app browser opened on a
page of a local server and closed."""

import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

import velmora_atspi as gui

HOST = sys.argv.pop(1)


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><head><title>Browsed Page</title></head><body><h1>A page</h1></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class PresentedTest(unittest.TestCase):
    def setUp(self):
        self.server = http.server.HTTPServer(("127.0.0.1", 0), Page)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.home = tempfile.mkdtemp(prefix="velmora-host-")
        self.env = gui.fresh_environment(self.home)
        self.env.update({"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
                         "WEBKIT_DISABLE_DMABUF_RENDERER": "1"})

    def tearDown(self):
        self.server.shutdown()

    def test_share_sheet_then_in_app_browser(self):
        url = "http://127.0.0.1:%d/page" % self.server.server_address[1]
        script = os.path.join(self.home, "present.js")
        with open(script, "w") as f:
            f.write("let r = await ShareSheet.present(['shared text'])\nlog(JSON.stringify(r))\n"
                    "await Safari.openInApp('%s', false)\nlog('browser closed')\n" % url)
        process = subprocess.Popen([HOST, script], env=self.env, stdout=subprocess.PIPE, text=True)
        try:
            app = gui.application(os.path.basename(HOST))
            sheet = gui.window(app, "Share")
            gui.find(sheet, "label", "shared text")
            gui.click(app, gui.find(sheet, "push button", "Copy"))
            try:
                browser = gui.window(app, "Browsed Page", timeout=20)
            except gui.GuiError:
                raise gui.GuiError("windows: %r" % [gui.name(w) for w in gui.windows(app)])
            # The page is named after its title, and nothing after its widget type
            # (the untitled bar's empty label included).
            self.assertTrue(gui.find_all(browser, None, "Browsed Page"), "the page has no name")
            self.assertEqual(gui.named_after_class(browser), [])
            gui.click(app, gui.find(browser, "push button", "Close"))
            out, _ = process.communicate(timeout=gui.scaled(20))
        finally:
            if process.poll() is None:
                process.kill()
        self.assertEqual(out.splitlines(), ['log:{"activity_type":"app.velmora.share.copy","completed":true}',
                                            "log:browser closed", "end:nil"])
        # The host ends by itself once the script has: a sanitizer report (a leak, a
        # fault) at its exit shows only in its exit status.
        self.assertEqual(process.returncode, 0)

    def test_copy_puts_a_shared_file_on_the_clipboard_as_a_file_and_as_its_path(self):
        # Only its path went, as text: a paste into a folder made nothing.
        shared = os.path.join(self.home, "shared notes #1.txt")
        with open(shared, "w") as f:
            f.write("notes")
        script = os.path.join(self.home, "share-file.js")
        with open(script, "w") as f:
            # The alert keeps the host, which owns the clipboard, while the test pastes.
            f.write("let r = await ShareSheet.present([%s])\nlog(JSON.stringify(r))\n"
                    "let a = new Alert(); a.title = 'Pasted?'; a.addAction('OK'); await a.presentAlert()\n"
                    % json.dumps(shared))
        process = subprocess.Popen([HOST, script], env=self.env, stdout=subprocess.PIPE, text=True)
        try:
            app = gui.application(os.path.basename(HOST))
            sheet = gui.window(app, "Share")
            gui.find(sheet, "label", shared)
            gui.click(app, gui.find(sheet, "push button", "Copy"))
            alert = gui.window(app, "Pasted?")
            display = os.environ["DISPLAY"]
            uri = "file://" + urllib.parse.quote(shared)
            self.assertEqual(gui.clipboard_bytes(display, "text/uri-list").decode().split("\r\n")[0], uri)
            self.assertEqual(gui.clipboard_bytes(display, "x-special/gnome-copied-files").decode(), "copy\n" + uri)
            self.assertEqual(gui.clipboard_text(display), shared)
            gui.click(app, gui.find(alert, "push button", "OK"))
            out, _ = process.communicate(timeout=gui.scaled(20))
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(out.splitlines(), ['log:{"activity_type":"app.velmora.share.copy","completed":true}', "end:nil"])

    def test_a_table_names_its_list_and_images_for_screen_readers(self):
        picture = gui.write_dot_png(os.path.join(self.home, "dot.png"))
        script = os.path.join(self.home, "table.js")
        with open(script, "w") as f:
            f.write("let t = new UITable()\nlet r = new UITableRow()\nr.addText('Title')\n"
                    "r.addImage(Image.fromFile('%s'))\nr.addImageAtURL('file://%s')\nt.addRow(r)\n"
                    "await t.present()\n" % (picture, picture))
        process = subprocess.Popen([HOST, script], env=self.env, stdout=subprocess.PIPE, text=True)
        try:
            app = gui.application(os.path.basename(HOST))
            table = gui.window(app, "Table")
            gui.find(table, "label", "Title")
            # GTK 4.8 gives a picture's alternative text to its description only, and
            # names an unlabelled widget after its class.
            self.assertEqual([gui.name(n) for n in gui.find_all(table, "image")], ["Image", "Image"])
            self.assertEqual(gui.named_after_class(table, "list"), [])
        finally:
            process.kill()
            process.wait()

    def test_a_presented_web_view_is_named_after_its_page(self):
        script = os.path.join(self.home, "page.js")
        with open(script, "w") as f:
            f.write("let w = new WebView()\nawait w.loadHTML('<p>hello</p>')\nawait w.present()\n")
        process = subprocess.Popen([HOST, script], env=self.env, stdout=subprocess.PIPE, text=True)
        try:
            app = gui.application(os.path.basename(HOST))
            # The page has no title: the window is named after the script that shows
            # it, and the page is a web page.
            screen = gui.window(app, "Hosted")
            page = gui.poll(lambda: gui.find_all(screen, None, "Web page"), 20, "the page's name")
            self.assertEqual(len(page), 1)
            self.assertEqual(gui.find_all(screen, "label", "Hosted"), [gui.find(screen, "label", "Hosted")],
                             "the bar shows the window's title")
            self.assertEqual(gui.named_after_class(screen), [])
        finally:
            process.kill()
            process.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
