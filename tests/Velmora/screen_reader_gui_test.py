"""The app stays in the accessibility tree while a screen reader keeps asking about its
windows and, time after time, scripts run through `velmora:///run` present and dismiss
alerts, tables, date pickers, widgets and file choosers, or `velmora --new-window` opens a
documentation window that is then closed. A screen reader that counted the app's windows just before one went asks for a
window past the ones still shown, and GTK 4.8 then answers with the last window it
lists: a closed window the app had hidden but not yet let go of made GTK build that
answer from a null object path, and the app crashed out of the tree."""

import subprocess
import sys
import tempfile
import threading
import unittest

import velmora_atspi as gui
from gi.repository import Atspi, Gio, GLib

VELMORA = sys.argv.pop(1)

SCRIPTS = {
    "Ask": "let a = new Alert(); a.title = 'Question'; a.message = 'Go on?'; a.addAction('OK')\n"
           "await a.presentAlert()\n",
    "Pick": "let t = new UITable(); let r = new UITableRow(); r.addText('Row', 'a row'); t.addRow(r)\n"
            "await t.present()\n",
    "Glance": "let w = new ListWidget(); w.addText('Hello'); await w.presentSmall()\n",
    "When": "try { await new DatePicker().pickDate() } catch (cancelled) {}\n",
    "Open": "try { await DocumentPicker.openFile() } catch (cancelled) {}\n",
}
# Each case: what a second `velmora` is given, the title of the window that shows and the
# button that closes it.
CASES = [
    (["velmora:///run?scriptName=Ask"], "Question", "OK"),
    (["velmora:///run?scriptName=Pick"], "Table", "Close"),
    (["velmora:///run?scriptName=When"], "Pick a Date", "Cancel"),
    (["velmora:///run?scriptName=Glance"], "Widget", "Close"),
    (["--new-window"], "Documentation", "Close"),
    (["velmora:///run?scriptName=Open"], "Choose a Document", "_Cancel Cancel"),
]
ROUNDS = 10


class StaleWindowQuestions:
    """Asks the app's accessible root, over and over on a connection of its own, for its
    second window, as a screen reader does that counted the main window and a dialog
    just before the dialog went. Runs on a thread: libatspi is not thread-safe, so it
    speaks D-Bus directly."""

    def __init__(self, app):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.name = app.app.bus_name
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.ask)

    def ask(self):
        while not self.stopping.is_set():
            try:
                self.connection.call_sync(self.name, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                                          "GetChildAtIndex", GLib.Variant("(i)", (1,)), None, Gio.DBusCallFlags.NONE,
                                          5000, None)
            except GLib.Error:
                # The app went (or is slow): the test sees which.
                self.stopping.wait(0.01)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.thread.join(timeout=gui.scaled(10))


class ScreenReaderTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-screen-reader-")
        self.env = gui.fresh_environment(self.home)
        gui.write_scripts(self.home, SCRIPTS)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def shown_windows(self):
        return [gui.name(w) for w in gui.windows(self.app) if gui.showing(w)]

    def assert_still_in_the_tree(self):
        def main_window_alone():
            return self.process.poll() is not None or self.shown_windows() == ["Velmora"]
        gui.poll(main_window_alone, 10, "the main window alone")
        self.assertIsNone(self.process.poll(), "the app ended")
        self.assertIn("velmora", [gui.name(a) for a in gui.children(Atspi.get_desktop(0))])
        self.assertEqual(self.shown_windows(), ["Velmora"])

    def windows_come_and_go(self, arguments, title, button):
        with StaleWindowQuestions(self.app):
            for _ in range(ROUNDS):
                subprocess.run([VELMORA, *arguments], env=self.env, check=True, timeout=gui.scaled(20))
                # File choosers report no "showing" state: they are found by name, and
                # gone when the app no longer lists them.
                shown = gui.poll(lambda: next((w for w in gui.children(self.app) if gui.name(w) == title), None),
                                 20, "window %r" % title)
                gui.click(self.app, gui.find(shown, "push button", button))
                gui.poll(lambda: title not in [gui.name(w) for w in gui.children(self.app)], 10, "%r to go" % title)
                self.assert_still_in_the_tree()


# One test per case, so the file can run in parts side by side (see gui.load_shard).
for case in CASES:
    setattr(ScreenReaderTest, "test_%s_comes_and_goes_while_a_screen_reader_asks" % case[1].lower().replace(" ", "_"),
            lambda self, case=case: self.windows_come_and_go(*case))

load_tests = gui.load_shard

if __name__ == "__main__":
    unittest.main(verbosity=2)
