"""Scripts that talk to the user, run from the app as a user runs them: from the script
screen, a question asked with an alert and answered by typing; from the script list, a
pick from a table, a choice from an action sheet that says what it is for, a copy to the clipboard read back, and
an e-mail handed to the desktop's mail program (a stand-in `xdg-email` that records what
it was given)."""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"

SOURCES = {
    "Ask": "let a = new Alert(); a.title = 'Your Name'; a.message = 'Who runs this?'\n"
           "a.addTextField('Name', 'nobody'); a.addSecureTextField('Password', 'hunter2')\n"
           "a.addCancelAction('Cancel'); a.addAction('Greet')\n"
           "let i = await a.presentAlert(); log('answer ' + i + ' ' + a.textFieldValue(0) + ' ' + a.textFieldValue(1))\n",
    "Pick": "let t = new UITable()\n"
            "for (const n of ['Red', 'Green']) {\n"
            "  let r = new UITableRow(); r.addText(n, 'a colour'); let b = r.addButton('Take ' + n); b.dismissOnTap = true\n"
            "  b.onTap = () => { Pasteboard.copy(n); logError('picked ' + n) }; t.addRow(r)\n"
            "}\n"
            "await t.present(); logError('pasted ' + Pasteboard.paste())\n",
    "Choose": "let a = new Alert(); a.title = 'Water which plant?'; a.message = 'Both look dry.'\n"
              "a.addAction('Fern'); a.addAction('Cactus'); a.addDestructiveAction('Neither')\n"
              "logError('chose ' + await a.presentSheet())\n",
    "Mail": "let m = new Mail(); m.toRecipients = ['ann@example.org']; m.subject = 'Hello & welcome'\n"
            "m.body = 'Line one'; logError('mail ' + JSON.stringify(await m.send()))\n",
}


class TalkingScriptsTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-talking-")
        self.env = gui.fresh_environment(self.home)
        # The desktop's mail program, as the app finds it on PATH.
        bin_dir = os.path.join(self.home, "bin")
        os.makedirs(bin_dir)
        self.mail_record = os.path.join(self.home, "xdg-email.args")
        program = os.path.join(bin_dir, "xdg-email")
        with open(program, "w") as f:
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\n" % self.mail_record)
        os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
        self.env["PATH"] = bin_dir + os.pathsep + self.env.get("PATH", "")
        self.scripts = gui.write_scripts(self.home, SOURCES)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        gui.close_whats_new(self.app, self.env)

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def run_from_the_list(self, name):
        grid = gui.find(self.main, "table", "Scripts")
        gui.click(self.app, gui.find(grid, "push button", name))

    def end_alert_lines(self):
        # The list shows a run's error lines in an alert when it ends.
        alert = gui.window(self.app, "The Script Logged Errors")
        lines = gui.find_all(alert, "label")
        text = next(gui.name(l) for l in lines if "\n" in gui.name(l) or gui.name(l).startswith(("picked", "pasted", "mail", "chose")))
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        return text.split("\n")

    def test_the_script_screen_asks_a_question_and_logs_the_typed_answer(self):
        subprocess.run([VELMORA, "velmora:///open?scriptName=Ask"], env=self.env, check=True, timeout=gui.scaled(20))
        gui.find(self.main, "text", "Script editor")
        gui.click(self.app, gui.find(self.main, "push button", "Run"))
        alert = gui.window(self.app, "Your Name")
        gui.find(alert, "label", "Who runs this?")
        entry = gui.find(alert, "text", "Name")
        self.assertEqual(gui.text(entry), "nobody")
        gui.set_text(self.app, entry, "Ann")
        # The secure field says it is one, and no node of the alert hands out its text.
        gui.find(alert, "password text", "Password")
        def secret_anywhere():
            return [(gui.role(n), gui.name(n)) for n in gui.find_all(alert)
                    if "hunter2" in gui.name(n) or "hunter2" in gui.text(n)]
        self.assertEqual(secret_anywhere(), [])
        self.snapshot("app-script-screen-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "Greet"))
        # The log is read out once the drawer shows it: its button, named by the count, opens it.
        log_button = gui.poll(lambda: next((b for b in gui.find_all(self.main, "push button")
                                            if gui.name(b).endswith(" log lines")), None), 10, "the log button")
        gui.click(self.app, log_button)
        log = gui.find(self.main, "text", "Log")
        gui.poll(lambda: "answer 0 Ann hunter2" in gui.text(log), 10, "the answer in the log (it shows %r)" % gui.text(log))

    def test_the_list_picks_from_a_table_and_copies_to_the_clipboard(self):
        self.run_from_the_list("Pick")
        table = gui.window(self.app, "Table")
        gui.find(table, "label", "a colour")
        self.snapshot("app-script-list-table.png")
        gui.click(self.app, gui.find(table, "push button", "Take Green"))
        self.assertEqual(self.end_alert_lines(), ["picked Green", "pasted Green"])

    def test_the_list_offers_a_choice_in_an_action_sheet(self):
        # The sheet points at the window's content, whose top is a stack of tabs: anchored
        # on the stack itself, the sheet crashed the app as it showed.
        self.run_from_the_list("Choose")
        item = gui.find(self.app, "menu item", "Cactus")
        self.assertIsNone(self.process.poll())
        # It says what the choice is for above its items, and a screen reader calls it so,
        # not by its widget's class.
        sheet = item
        while sheet is not None and gui.name(sheet) != "Water which plant?":
            sheet = sheet.get_parent()
        self.assertIsNotNone(sheet, "the sheet named by its title")
        top = lambda node: node.get_extents(Atspi.CoordType.WINDOW).y
        title, message = gui.find(sheet, "label", "Water which plant?"), gui.find(sheet, "label", "Both look dry.")
        self.assertLess(top(title), top(message))
        self.assertLess(top(message), top(gui.find(sheet, "menu item", "Fern")))
        self.assertEqual([gui.name(i) for i in gui.find_all(sheet, "menu item")], ["Fern", "Cactus", "Neither", "Cancel"])
        gui.click(self.app, item)
        self.assertEqual(self.end_alert_lines(), ["chose 1"])

    def test_the_list_hands_an_email_to_the_mail_program(self):
        self.run_from_the_list("Mail")
        self.assertEqual(self.end_alert_lines(), ["mail null"])
        with open(self.mail_record) as f:
            arguments = f.read().splitlines()
        self.assertEqual(arguments,
                         ["--utf8", "mailto:ann@example.org?subject=Hello%20%26%20welcome&body=Line%20one"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
