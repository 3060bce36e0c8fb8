"""The gallery tab as a user meets it, with the repository's gallery served on
127.0.0.1 by scripts/serve-gallery: the sections with every layout, a script's details
on the tab's stack, Get Script showing the export file whose Import adds the script to
the Scripts tab; with no gallery configured, the one that comes with the app, read from
its folder with no port listened on; an unreachable gallery shows the error, and Try
Again loads once the gallery is there. Driven through the accessibility tree."""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"


def listening_ports(pid):
    """The TCP ports the process `pid` listens on, from its sockets and the kernel's tables."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    ports = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                # State 0A is LISTEN.
                if fields[3] == "0A" and fields[9] in inodes:
                    ports.append(int(fields[1].rsplit(":", 1)[1], 16))
    return ports


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class GalleryTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-gallery-")
        self.env = gui.fresh_environment(self.home)
        self.process = None

    def tearDown(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))

    def serve(self, port=0, folder=os.path.join(SOURCE, "gallery")):
        server = gui.start_dying_with_us([sys.executable, os.path.join(SOURCE, "scripts", "serve-gallery"), "--port", str(port), folder],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        # Ended after the test however it ends, after tearDown has ended the app.
        self.addCleanup(gui.stop, server)
        line = server.stdout.readline().strip()
        self.assertTrue(line.startswith("VELMORA_GALLERY_URL="), line)
        return line.split("=", 1)[1]

    def launch(self, index_url):
        if index_url is None:
            self.env.pop("VELMORA_GALLERY_URL", None)
        else:
            self.env["VELMORA_GALLERY_URL"] = index_url
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)
        tab = gui.find(self.main, "page tab", "Gallery")
        tabs = tab.get_parent()
        selection = tabs.get_selection_iface()
        index = [gui.name(child) for child in gui.children(tabs)].index("Gallery")
        selection.select_child(index)

    def test_sections_details_and_a_script_installed_from_the_gallery(self):
        self.launch(self.serve())
        for title in ["Featured", "Start Here", "On the Desktop", "Data and Network"]:
            gui.find(self.main, "label", title, timeout=20)
        # A links section has no header.
        gui.absent(self.main, "label", "Learn More", timeout=0.5)
        # Every layout of the index has its section, named for a screen reader.
        for layout, name in [("single", "Start Here"), ("double", "On the Desktop"), ("triple", "Data and Network")]:
            descriptions = [n.get_description() for n in gui.find_all(self.main, None, name)]
            self.assertIn(layout, descriptions, name)
        gui.find(self.main, "push button", "Send Us a Script")
        # A featured picture that opens a script is named after it; a link's has no title.
        featured = next(n for n in gui.find_all(self.main, None, "Featured") if gui.role(n) != "label")
        gui.find(featured, "push button", "Planets Table")
        gui.find(featured, "push button", "Featured picture")
        # Nothing interactive is named after its GTK type.
        self.assertEqual(gui.named_after_class(self.main, "push button"), [])
        gui.snapshot(BUS_NAME, OBJECT_PATH, "gallery-tab.png")
        # The right column's buttons keep clear of the window's edge, as the left column's
        # keep clear of the next column.
        window = self.main.get_extents(Atspi.CoordType.WINDOW)
        shown = [b.get_extents(Atspi.CoordType.WINDOW) for b in gui.find_all(self.main, "push button")
                 if gui.name(b).startswith("Get Script: ")]
        shown = [b for b in shown if b.width > 0 and b.x < window.x + window.width]
        self.assertTrue(shown)
        for box in shown:
            self.assertLessEqual(box.x + box.width, window.x + window.width - 8, (box.x, box.width, window.width))

        gui.click(self.app, gui.find(self.main, "push button", "Word Count"))
        gui.find(self.main, "label", "Counts words, lines and characters of the text you share with it, or of its widget parameter.")
        gui.find(self.main, "push button", "Back")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "gallery-details.png")
        # Share offers the script's link in the app's share sheet.
        gui.click(self.app, gui.find(self.main, "push button", "Share"))
        sheet = gui.window(self.app, "Share")
        gui.find(sheet, "label", "https://velmora.app/gallery/word-count")
        gui.click(self.app, gui.find(sheet, "push button", "Copy"))
        gui.poll(lambda: not gui.showing(sheet), 10, "the share sheet to close")
        buttons = gui.find_all(self.main, "push button", "Get Script: Word Count")
        # The details header's alone: the bar's comes in only once that one has scrolled
        # away (the page is short), and the list row's is under the details, out of the tree.
        self.assertEqual(len(buttons), 1)
        gui.click(self.app, buttons[0])
        viewer = gui.window(self.app, "Word Count")
        gui.click(self.app, gui.find(viewer, "push button", "Add to My Scripts"))
        gui.poll(lambda: not gui.showing(viewer), 10, "the viewer to close")
        scripts = os.path.join(self.home, "data", "velmora", "Documents")
        gui.poll(lambda: os.path.exists(os.path.join(scripts, "Word Count.js")), 10, "the imported script")
        # It opens in its script screen on the Scripts tab; closing that shows it listed.
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: "Counts the words, lines and characters" in gui.text(editor), 10, "the imported source")
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.find(gui.find(self.main, "table", "Scripts"), "label", "Word Count")
        with open(os.path.join(scripts, "Word Count.js")) as f:
            self.assertIn("Counts the words, lines and characters", f.read())

    def test_with_nothing_configured_the_gallery_that_comes_with_the_app_shows(self):
        self.launch(None)
        for title in ["Featured", "Start Here", "On the Desktop", "Data and Network"]:
            gui.find(self.main, "label", title, timeout=20)
        gui.click(self.app, gui.find(self.main, "push button", "Word Count"))
        gui.click(self.app, gui.find_all(self.main, "push button", "Get Script: Word Count")[-1])
        viewer = gui.window(self.app, "Word Count")
        gui.find(viewer, "push button", "Add to My Scripts")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "gallery-bundled.png")
        # Read from its folder: no port of the machine reaches the app for it.
        self.assertEqual(listening_ports(self.process.pid), [])

    def wheel_down_over(self, node, notches=12):
        """Turns the mouse wheel down over the middle of `node`, as a user does."""
        box = node.get_extents(Atspi.CoordType.WINDOW)
        x, y = box.x + box.width // 2, box.y + box.height // 2
        Atspi.generate_mouse_event(x, y, "abs")
        for _ in range(notches):
            Atspi.generate_mouse_event(x, y, "b5c")

    def test_the_wheel_over_a_row_or_the_screenshots_scrolls_the_page(self):
        self.launch(None)
        row = gui.find(self.main, "push button", "Ask First", timeout=20)
        window = self.main.get_extents(Atspi.CoordType.WINDOW)
        gui.poll(lambda: 0 < row.get_extents(Atspi.CoordType.WINDOW).y < window.height - 40, 10, "the row on screen")
        before = row.get_extents(Atspi.CoordType.WINDOW)
        self.wheel_down_over(row)
        # The page moves up under the pointer; the row keeps its place in its section.
        gui.poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).y < before.y - 100, 10, "the page to scroll")
        self.assertEqual(row.get_extents(Atspi.CoordType.WINDOW).x, before.x, "the row scrolled sideways")

        gui.click(self.app, gui.find(self.main, "push button", "Planets Table"))
        description = gui.find(self.main, "label", "Loads a list of planets as JSON with Request and shows it in a UITable: "
                                                    "a header row, right-aligned numbers and a fact when you select a row.")
        strip = gui.find(self.main, None, "Screenshots")
        gui.poll(lambda: strip.get_extents(Atspi.CoordType.WINDOW).height > 0, 10, "the screenshots on screen")
        top = description.get_extents(Atspi.CoordType.WINDOW).y
        self.wheel_down_over(strip, 3)
        gui.poll(lambda: description.get_extents(Atspi.CoordType.WINDOW).y < top - 50, 10, "the details page to scroll")

    def gallery_with_featured_links(self, url, open_in_app):
        """The repository's gallery, its featured pictures leading to `url`, on the test's
        server; the folder it serves."""
        folder = os.path.join(self.home, "gallery")
        shutil.copytree(os.path.join(SOURCE, "gallery"), folder)
        index_path = os.path.join(folder, "v1", "index.json")
        with open(index_path) as f:
            index = json.load(f)
        pictures = [item for section in index["sections"] if section["type"] == "featured"
                    for item in section["items"] if item.get("contentType") == "url"]
        self.assertTrue(pictures)
        for picture in pictures:
            picture["url"] = url
            picture["openInApp"] = open_in_app
        with open(index_path, "w") as f:
            json.dump(index, f)
        return folder

    def test_a_link_to_open_in_the_app_opens_in_its_own_browser(self):
        # The featured picture's page on the test's server.
        folder = self.gallery_with_featured_links("data/page.html", True)
        with open(os.path.join(folder, "v1", "data", "page.html"), "w") as f:
            f.write("<!doctype html><title>Gallery Page</title><p>Served by the test.</p>")
        self.launch(self.serve(folder=folder))
        gui.find(self.main, "push button", "Featured picture", timeout=20)
        # The last picture: the first opens a script's details.
        gui.click(self.app, gui.find_all(self.main, "push button", "Featured picture")[-1])
        browser = gui.window(self.app, "Gallery Page")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "gallery-in-app-browser.png")
        self.assertTrue(gui.showing(browser))

    def test_a_link_no_application_opens_says_so(self):
        # It failed with a line on standard error only: the tap seemed to do nothing.
        self.launch(self.serve(folder=self.gallery_with_featured_links("mailto:plants@example.org", False)))
        gui.find(self.main, "push button", "Featured picture", timeout=20)
        gui.click(self.app, gui.find_all(self.main, "push button", "Featured picture")[-1])
        alert = gui.window(self.app, "Could Not Open URL")
        gui.find(alert, "label", 'No application on this desktop opens "mailto:plants@example.org".')
        gui.snapshot(BUS_NAME, OBJECT_PATH, "gallery-link-not-opened.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def test_an_unreachable_gallery_shows_the_error_and_try_again_loads(self):
        port = free_port()
        self.launch("http://127.0.0.1:%d/v1/index.json" % port)
        gui.find(self.main, "label", "The gallery could not be loaded.", timeout=20)
        retry = gui.find(self.main, "push button", "Try Again")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "gallery-error.png")
        self.serve(port)
        gui.click(self.app, retry)
        gui.find(self.main, "label", "Start Here", timeout=20)
        gui.find(self.main, "push button", "Reload")


if __name__ == "__main__":
    unittest.main()
