"""velmora as a user meets it: the main window with its tabs and the scripts of the
folder; What's New at the first start; a damaged settings file kept aside and told of once; a second `velmora URL` or `velmora FILE`
routed into the running instance (open a script, a bad URL, import an export file
through the viewer); the main window closed with its title bar's button and shown
again, as it was left, by a later `velmora`."""

import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui
from gi.repository import Atspi

VELMORA = sys.argv.pop(1)
INTENTS = sys.argv.pop(1)
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
# Key codes of the virtual display's US keyboard.
CONTROL, SHIFT, SLASH = 37, 50, 61


class AppTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-app-")
        self.env = gui.fresh_environment(self.home)
        self.sources = {"Daily Summary": "// Daily Summary\nlog('summary')\n",
                        "a?b": "log('question')\n",
                        "Weather": "log('sunny')\n",
                        "Page": "let w = new WebView()\nawait w.loadHTML('<p>hello</p>')\nawait w.present()\n"}
        self.scripts = gui.write_scripts(self.home, self.sources)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        self.close_whats_new()

    def tearDown(self):
        self.process.terminate()
        self.process.wait(timeout=gui.scaled(10))

    def close_whats_new(self):
        gui.close_whats_new(self.app, self.env, when_shown=lambda notes: self.snapshot("app-whats-new.png"))

    def velmora(self, *arguments):
        # A second instance hands its command line over and ends.
        subprocess.run([VELMORA, *arguments], env=self.env, check=True, timeout=gui.scaled(20))

    def snapshot(self, name):
        gui.snapshot(BUS_NAME, OBJECT_PATH, name)

    def test_a_damaged_settings_file_is_kept_aside_and_told_of_once(self):
        # 4 KB of random bytes in the settings: the app started, wrote its settings over
        # them and kept no copy, without a word.
        self.tearDown()
        suite = os.path.join(self.home, "data", "velmora", "Library", "Preferences", "group.app.velmora.Velmora.gvariant")
        damaged = random.Random(7).randbytes(4096)
        with open(suite, "wb") as f:
            f.write(damaged)
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        alert = gui.window(self.app, "Could Not Read the Settings", timeout=30)
        message = " ".join(gui.name(label) for label in gui.find_all(alert, "label"))
        self.assertIn(suite + " could not be read", message)
        self.assertIn(suite + ".unreadable", message)
        with open(suite + ".unreadable", "rb") as f:
            self.assertEqual(f.read(), damaged)
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

        # Told once: the next start says nothing, and the settings read again.
        self.tearDown()
        self.process, self.app, self.main = gui.launch(VELMORA, self.env)
        self.close_whats_new()
        gui.find(self.main, "label", "Weather")
        self.assertFalse([w for w in gui.windows(self.app) if gui.showing(w) and gui.name(w) == "Could Not Read the Settings"])
        self.assertFalse(os.path.exists(suite + ".unreadable-2"))

    def test_main_window_shows_the_tabs_and_the_scripts(self):
        gui.find(self.main, "page tab", "Scripts")
        gui.find(self.main, "page tab", "Gallery")
        for script in self.sources:
            gui.find(self.main, "label", script)
        # The sample scripts are imported once, beside the user's own.
        gui.find(self.main, "label", "Random Velmora API")
        self.snapshot("app-main-window.png")

    def test_only_the_shown_tab_is_in_the_accessibility_tree(self):
        tab = gui.find(self.main, "page tab", "Gallery")
        tabs = tab.get_parent()
        names = [gui.name(child) for child in gui.children(tabs)]

        def show(title):
            tabs.get_selection_iface().select_child(names.index(title))
        # The scripts show: a screen reader finds their tiles, not the gallery's controls.
        gui.find(self.main, "label", "Weather")
        gui.absent(self.main, "push button", "Reload", timeout=0.5)
        show("Gallery")
        gui.find(self.main, "push button", "Reload")
        gui.absent(self.main, "label", "Weather")
        show("Scripts")
        gui.find(self.main, "label", "Weather")
        gui.absent(self.main, "push button", "Reload")

    def test_a_second_instance_routes_an_open_url_into_the_running_one(self):
        self.velmora("velmora:///open?scriptName=Daily%20Summary")
        source = gui.find(self.main, "text", "Script editor")
        # The listing gives every script its header of variables; the source follows it.
        gui.poll(lambda: gui.text(source).endswith(self.sources["Daily Summary"]), 5, "the script's source")
        gui.find(self.main, "push button", "Done")
        # Each page of the navigation is named after its screen, not after GTK's type.
        pages = [gui.name(n) for n in gui.find_all(self.main, "panel") if gui.name(n).startswith("Gtk")]
        self.assertEqual(pages, [])
        self.snapshot("app-open-script.png")
        # A name with "?" survives when encoded, as the app's own run links write it.
        self.velmora("velmora:///open/a%3Fb")
        gui.poll(lambda: any(gui.text(t).endswith(self.sources["a?b"]) for t in gui.find_all(self.main, "text", "Script editor")),
                 5, "the script named a?b")

    def test_a_script_whose_file_name_is_no_text_shows_and_runs_from_its_link(self):
        # Its tile made the app crash (a name that is no UTF-8 given to the screen
        # reader), and the launcher's link to it was refused.
        ran = os.path.join(self.home, "ran.txt")
        with open(os.path.join(os.fsencode(self.scripts), b"bad\xff\xfe.js"), "w") as f:
            f.write("FileManager.local().writeString(%s, args.queryParameters.scriptName)\n" % json.dumps(ran))
        gui.find(self.main, "label", "bad\ufffd\ufffd", timeout=15)
        self.velmora("velmora:///runFromHomeScreen?scriptName=bad%FF%FE")
        gui.poll(lambda: os.path.exists(ran), 15, "the script to run")
        with open(ran, encoding="utf-8") as f:
            self.assertEqual(f.read(), "bad\ufffd\ufffd")
        self.assertIsNone(self.process.poll())

    def test_a_script_whose_file_name_is_no_text_runs_from_its_tile_and_its_run_link(self):
        # Listed, searched and edited, it ended the app when it ran from its tile or its
        # run link: the run's recency list refused its name.
        ran = os.path.join(self.home, "ran.txt")
        with open(os.path.join(os.fsencode(self.scripts), b"bad\xff\xfe name.js"), "w") as f:
            f.write("const fm = FileManager.local(), path = %s\n"
                    "fm.writeString(path, (fm.fileExists(path) ? fm.readString(path) : '') + Script.name() + '\\n')\n"
                    % json.dumps(ran))
        shown = "bad\ufffd\ufffd name"
        grid = gui.find(self.main, "table", "Scripts")
        gui.click(self.app, gui.find(grid, "push button", shown, timeout=15))
        gui.poll(lambda: os.path.exists(ran) and gui.file_text(ran) == shown + "\n", 15, "the run from the tile")
        self.velmora("velmora:///run?scriptName=bad%FF%FE%20name")
        gui.poll(lambda: gui.file_text(ran) == (shown + "\n") * 2, 15, "the run from the run link")
        # The log's title names it as it is shown.
        gui.find(self.main, "label", "Log: " + shown, timeout=5)
        self.assertIsNone(self.process.poll())

    def test_a_script_larger_than_a_script_may_be_is_refused_unread(self):
        # Its tile and its pencil read it whole: a sparse file of gigabytes took the app's
        # memory with it. (64 MB here: a regression takes no more.)
        huge = os.path.join(self.scripts, "Huge.js")
        with open(huge, "w") as f:
            f.write("log('huge')\n")
        os.truncate(huge, 64 << 20)
        message = "The script is 64.0 MB, larger than the 8 MB a script may have."
        grid = gui.find(self.main, "table", "Scripts")
        for act in (lambda: gui.click(self.app, gui.find(grid, "push button", "Huge", timeout=15)),
                    lambda: self.velmora("velmora:///run?scriptName=Huge")):
            act()
            alert = gui.window(self.app, "Could Not Open Script")
            gui.find(alert, "label", message)
            gui.click(self.app, gui.find(alert, "push button", "OK"))
            gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        # Its pencil and its open link open the editor on the could-not-open screen, not on
        # its text, and it says why as the tile does (it said only that it could not open it).
        gui.click(self.app, gui.find(grid, "push button", "Edit Huge"))
        gui.find(self.main, "label", message)
        gui.click(self.app, gui.find(self.main, "push button", "Done"))
        gui.absent(self.main, "label", message)
        self.velmora("velmora:///open?scriptName=Huge")
        gui.find(self.main, "label", message)
        self.assertEqual(os.path.getsize(huge), 64 << 20)
        self.assertIsNone(self.process.poll())

    def test_a_name_that_reads_as_another_shows_its_direction_control(self):
        # "Invoice\u202efdp" read "Invoicepdf" in its tile and the log's title.
        with open(os.path.join(self.scripts, "Invoice\u202efdp.js"), "w") as f:
            f.write("log('paid')\n")
        shown = "Invoice[U+202E]fdp"
        grid = gui.find(self.main, "table", "Scripts")
        tile = gui.find(grid, "push button", shown, timeout=15)
        gui.find(grid, "label", shown)
        gui.click(self.app, tile)
        gui.find(self.main, "label", "Log: " + shown, timeout=15)

    def test_a_script_without_a_header_behind_a_link_says_why_it_does_not_run(self):
        # Never written through, a link gets no header, and its tile and run link did
        # nothing visible.
        elsewhere = os.path.join(self.home, "elsewhere.js")
        with open(elsewhere, "w") as f:
            f.write("log('linked')\n")
        os.chmod(elsewhere, 0o444)
        os.symlink(elsewhere, os.path.join(self.scripts, "Linked.js"))
        message = ("The script has no header, and it is a link to %s, which is never written through to give it one. "
                   "Copy the file into the scripts folder to run it." % elsewhere)
        grid = gui.find(self.main, "table", "Scripts")
        for act in (lambda: gui.click(self.app, gui.find(grid, "push button", "Linked", timeout=15)),
                    lambda: self.velmora("velmora:///run?scriptName=Linked")):
            act()
            alert = gui.window(self.app, "Could Not Open Script")
            gui.find(alert, "label", message)
            gui.click(self.app, gui.find(alert, "push button", "OK"))
            gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def test_a_scripts_folder_that_cannot_be_read_says_why(self):
        # The list was empty with no word: the user's scripts looked gone.
        self.tearDown()
        os.chmod(self.scripts, 0)
        self.addCleanup(os.chmod, self.scripts, 0o755)
        # Root reads past permissions; the app runs as a user whom they hold.
        command = [VELMORA] if os.geteuid() else ["setpriv", "--bounding-set=-dac_override,-dac_read_search", VELMORA]
        self.process = subprocess.Popen(command, env=self.env)
        self.app = gui.application("velmora")
        self.main = gui.window(self.app, "Velmora")
        self.close_whats_new()
        gui.find(self.main, "label", "The scripts folder %s cannot be read: Permission denied." % self.scripts, timeout=15)
        self.snapshot("app-unreadable-scripts-folder.png")

    def test_a_web_page_shows_from_the_first_script_the_app_runs(self):
        # The app starts the web engine only just before its first script engine: here
        # the script that makes the web view is that first one.
        self.velmora("velmora:///run?scriptName=Page")
        gui.poll(lambda: any(gui.find_all(w, None, "Web page") for w in gui.windows(self.app)),
                 gui.scaled(30), "the script's web page")

    def test_typing_into_a_script_applies_the_indentation_and_reaches_the_file(self):
        self.velmora("velmora:///open?scriptName=Weather")
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith(self.sources["Weather"]), 5, "the script's source")
        # The script screen gives its editor the keys as it appears.
        gui.poll(lambda: editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")
        # Typed as keys, so the editor's rules see them: a line break after "{" indents,
        # "}" on a line of only indentation goes back one level.
        # Down: from the script's only line to the empty line after it.
        Atspi.generate_keyboard_event(0xff54, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        for piece in ["if (x) {", "\n", "y", "\n", "}", "\n"]:
            if piece == "\n":
                Atspi.generate_keyboard_event(0xff0d, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
            else:
                Atspi.generate_keyboard_event(0, piece, Atspi.KeySynthType.STRING)
        expected = self.sources["Weather"] + "if (x) {\n  y\n}\n"
        try:
            gui.poll(lambda: gui.text(editor) == expected, 5, "the typed lines with their indentation")
        except gui.GuiError:
            self.fail("the editor shows %r" % gui.text(editor))
        self.snapshot("app-editor-light.png")
        path = os.path.join(self.scripts, "Weather.js")
        gui.poll(lambda: gui.file_text(path).endswith(expected), 5, "the edit saved to the file")

    def test_ctrl_question_lists_the_key_commands_of_the_list_and_the_script_screen(self):
        # Without a window manager the keyboard follows the pointer: rest it on the main window.
        e = self.main.get_extents(Atspi.CoordType.SCREEN)
        Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height - 10, "abs")
        # Ctrl+? is Ctrl+Shift+/ on the virtual display's keyboard.
        Atspi.generate_keyboard_event(CONTROL, None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(SHIFT, None, Atspi.KeySynthType.PRESS)
        Atspi.generate_keyboard_event(SLASH, None, Atspi.KeySynthType.PRESSRELEASE)
        Atspi.generate_keyboard_event(SHIFT, None, Atspi.KeySynthType.RELEASE)
        Atspi.generate_keyboard_event(CONTROL, None, Atspi.KeySynthType.RELEASE)
        shortcuts = gui.poll(lambda: next((w for w in gui.windows(self.app) if gui.showing(w) and w != self.main), None),
                             10, "the shortcuts window")
        for title in ("Scripts", "New Script", "Search", "Settings", "Open Weather", "Run Weather",
                      "Editor", "Run Script", "Script Settings", "Documentation", "Toggle Comment", "Indent or Complete"):
            gui.find(shortcuts, "label", title)
        self.snapshot("app-shortcuts.png")

    def test_a_url_no_route_takes_shows_the_failure_alert(self):
        self.velmora("velmora://run?scriptName=Weather")
        alert = gui.window(self.app, "Could Not Open URL")
        gui.find(alert, "label", "The URL is not supported.")
        self.snapshot("app-url-alert.png")
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")

    def test_the_tip_jar_link_opens_the_tip_jar_which_says_no_tips_can_be_loaded_here(self):
        self.velmora("velmora:///tipJar")
        jar = gui.window(self.app, "Tip Jar")
        gui.find(jar, "label", "If you enjoy the app, you can support its development with a tip.")
        gui.find(jar, "label", "You have not given any tips yet.")
        # There is no store on this system: the products request fails, and says so.
        gui.find(jar, "label", "The tips could not be loaded.")
        gui.absent(jar, "label", "Celebrate", timeout=0.5)
        # Each section's list is named for a screen reader, not after its GTK type.
        self.assertEqual(gui.named_after_class(jar, "list"), [])
        self.assertEqual([gui.name(n) for n in gui.find_all(jar, "list")], ["About Tips", "Tips", "Tips Given"])
        self.snapshot("app-tip-jar.png")
        gui.click(self.app, gui.find(jar, "push button", "Cancel"))
        gui.poll(lambda: not gui.showing(jar), 5, "the tip jar to close")
        # Opened again, Escape closes it as well.
        self.velmora("velmora:///tipJar")
        jar = gui.window(self.app, "Tip Jar")
        gui.find(jar, "label", "The tips could not be loaded.")
        gui.poll(lambda: jar.get_state_set().contains(Atspi.StateType.ACTIVE), 5, "the tip jar to take the focus")
        Atspi.generate_keyboard_event(0xff1b, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        gui.poll(lambda: not gui.showing(jar), 5, "Escape to close the tip jar")

    def type_into_script(self, name, typed):
        """Opens the script and types `typed` as keys on the line after its source;
        returns the text the editor then shows."""
        self.velmora("velmora:///open?scriptName=" + name)
        editor = gui.find(self.main, "text", "Script editor")
        gui.poll(lambda: gui.text(editor).endswith(self.sources[name]), 5, "the script's source")
        gui.poll(lambda: editor.get_state_set().contains(Atspi.StateType.FOCUSED), 5, "the editor to take the focus")
        Atspi.generate_keyboard_event(0xff54, None, Atspi.KeySynthType.PRESSRELEASE | Atspi.KeySynthType.SYM)
        Atspi.generate_keyboard_event(0, typed, Atspi.KeySynthType.STRING)
        expected = self.sources[name] + typed
        gui.poll(lambda: gui.text(editor) == expected, 5, "the typed text in the editor")
        return expected

    def close_main_window(self):
        """Closes the main window with the close button of its title bar."""
        gui.click(self.app, gui.find(self.main, "push button", "Close"))
        gui.poll(lambda: not gui.showing(self.main), 5, "the main window to close")

    def test_a_closed_main_window_comes_back_as_it_was_left_however_the_app_is_asked(self):
        # The app delivers the session's notifications, so it stays when its window
        # closes; whatever a later `velmora` asks for shows that same window again, and
        # its close button closes it again each time.
        typed = self.type_into_script("Weather", "log('typed')")
        self.close_main_window()
        # What was typed just before the close reaches the file.
        path = os.path.join(self.scripts, "Weather.js")
        gui.poll(lambda: gui.file_text(path).endswith(typed), 5, "the typed text saved to the file")

        def left_as_it_was():
            editor = gui.find(self.main, "text", "Script editor")
            self.assertEqual(gui.text(editor), typed, "the script left open, with what was typed")
            self.snapshot("app-reopened-window.png")

        def routes_the_url():
            gui.poll(lambda: any(gui.text(t).endswith(self.sources["Daily Summary"])
                                 for t in gui.find_all(self.main, "text", "Script editor")),
                     5, "the script the URL opens")

        def shows_no_documentation():
            # With no main window showing, a new window is the main window.
            self.assertFalse([w for w in gui.windows(self.app) if gui.showing(w) and gui.name(w) == "Documentation"])
            gui.find(self.main, "page tab", "Scripts")

        cases = [((), left_as_it_was),
                 (("velmora:///open?scriptName=Daily%20Summary",), routes_the_url),
                 (("--new-window",), shows_no_documentation)]
        for arguments, check in cases:
            with self.subTest(arguments=arguments):
                self.assertIsNone(self.process.poll(), "the app stays after its window closed")
                self.velmora(*arguments)
                self.main = gui.window(self.app, "Velmora", timeout=10)
                check()
                self.close_main_window()

    def test_an_export_file_opens_in_the_viewer_and_imports(self):
        export = os.path.join(self.home, "Shared Script.velmora")
        with open(export, "w") as f:
            json.dump({"name": "Shared Script", "always_run_in_app": False, "share_sheet_inputs": [],
                       "icon": {"color": "green", "glyph": "rocket"}, "script": "log('shared')\n"}, f)
        self.velmora(export)
        viewer = gui.window(self.app, "Shared Script")
        source = gui.find(viewer, "text", "Script source")
        self.assertEqual(gui.text(source), "log('shared')\n")
        # The icon beside the title is only for the eye: a screen reader meets neither
        # its parts' type names nor the icon font's private-use glyph.
        self.assertEqual([n for n in gui.named_after_class(viewer) if not n.startswith(("GtkScrollbar", "GtkRange"))], [])
        self.assertEqual([gui.name(n) for n in gui.find_all(viewer, "label")
                          if any(0xE000 <= ord(c) <= 0xF8FF or ord(c) >= 0xF0000 for c in gui.name(n))], [])
        self.snapshot("app-file-viewer.png")
        gui.click(self.app, gui.find(viewer, "push button", "Add to My Scripts"))
        gui.poll(lambda: not gui.showing(viewer), 10, "the viewer to close")
        gui.poll(lambda: os.path.exists(os.path.join(self.scripts, "Shared Script.js")), 5, "the imported file")
        # The imported script opens in the main window.
        gui.poll(lambda: any(gui.text(t).endswith("log('shared')\n") for t in gui.find_all(self.main, "text", "Script editor")),
                 10, "the imported script to open")

    def test_a_script_file_without_a_header_says_why_it_does_not_open(self):
        # A .js file from elsewhere opens through its header; one without it used to do nothing.
        loose = os.path.join(self.home, "Loose.js")
        with open(loose, "w") as f:
            f.write("log('no header')\n")
        self.velmora(loose)
        alert = gui.window(self.app, "Could Not Open Script")
        message = gui.poll(lambda: [gui.name(l) for l in gui.find_all(alert, "label") if gui.name(l).startswith("The ")], 10,
                           "the alert's message")
        self.assertEqual(message, ['The script header lacks the variable "icon-color".'])
        gui.click(self.app, gui.find(alert, "push button", "OK"))
        gui.poll(lambda: not gui.showing(alert), 5, "the alert to close")
        self.assertFalse(os.path.exists(os.path.join(self.scripts, "Loose.js")))

    def test_shared_text_and_pictures_reach_the_scripts_that_take_them(self):
        record = ("let fm = FileManager.local()\n"
                  "fm.writeString(fm.joinPath(fm.documentsDirectory(), '%s.json'), JSON.stringify({texts: args.plainTexts,"
                  " images: args.images.map(i => [i.size.width, i.size.height]), files: args.fileURLs}))\n")
        header = "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n" \
                 "// icon-color: blue; icon-glyph: magic; share-sheet-inputs: %s;\n"
        takes = {"Texts": "plain-text", "Pictures": "image", "Files": "file-url", "Pictures and Files": "image, file-url"}
        gui.write_scripts(self.home, {name: header % kinds + record % name for name, kinds in takes.items()})
        picture = gui.write_png(os.path.join(self.home, "tile.png"), 3, 2)
        # Files reach the run as copies the share keeps in the app group.
        kept = os.path.join(self.home, "data", "velmora", "ActionExtension", "tile.png")
        cases = [
            # A text is offered to the scripts that take texts, and arrives as one.
            (["some text"], ["Texts"], "Texts", {"texts": ["some text"], "images": [], "files": []}),
            # A picture file is an image and a file: each script gets what it takes.
            ([picture], ["Pictures", "Files", "Pictures and Files"], "Pictures", {"texts": [], "images": [[3, 2]], "files": []}),
            ([picture], ["Pictures", "Files", "Pictures and Files"], "Files", {"texts": [], "images": [], "files": [kept]}),
            ([picture], ["Pictures", "Files", "Pictures and Files"], "Pictures and Files",
             {"texts": [], "images": [[3, 2]], "files": [kept]}),
        ]
        for arguments, offered, picked, received in cases:
            with self.subTest(arguments=arguments, picked=picked):
                result = os.path.join(self.scripts, picked + ".json")
                if os.path.exists(result):
                    os.remove(result)
                self.velmora("--share", *arguments)
                picker = gui.window(self.app, "Run Script")
                gui.find(picker, "label", "Choose the script that gets the shared items.")
                buttons = [gui.name(b) for b in gui.find_all(picker, "push button")]
                self.assertEqual(sorted(buttons), sorted(offered + ["Cancel"]))
                if picked == "Texts":
                    self.snapshot("app-share-text-picker.png")
                gui.click(self.app, gui.find(picker, "push button", picked))
                gui.poll(lambda: os.path.exists(result), 20, "the script to record what it got")
                gui.poll(lambda: json.loads(gui.file_text(result) or "null") == received, 5,
                         "%s to get %r (got %s)" % (picked, received, gui.file_text(result)))

    def test_an_intent_that_continues_in_the_app_runs_there(self):
        # Run in the app: velmora-intents answers code 2 and hands the intent to the app,
        # which runs the script with the intent's texts.
        record = ("let fm = FileManager.local()\n"
                  "fm.writeString(fm.joinPath(fm.documentsDirectory(), 'continued.json'), JSON.stringify(args.plainTexts))\n")
        intent = {"intent": "RunScriptInlineIntent", "script": record, "texts": ["from the intent"], "runInApp": True}
        run = subprocess.run([INTENTS], input=json.dumps(intent), env=self.env, capture_output=True, text=True,
                             timeout=gui.scaled(30))
        self.assertEqual(json.loads(run.stdout)["code"], 2, run.stdout + run.stderr)
        result = os.path.join(self.scripts, "continued.json")
        gui.poll(lambda: os.path.exists(result), 20, "the app to run the script")
        gui.poll(lambda: json.loads(gui.file_text(result) or "null") == ["from the intent"], 5, "the intent's texts")
        # Asked not to, it hands nothing over.
        os.remove(result)
        run = subprocess.run([INTENTS, "--no-windows"], input=json.dumps(intent), env=self.env, capture_output=True,
                             text=True, timeout=gui.scaled(30))
        self.assertEqual(json.loads(run.stdout)["code"], 2, run.stdout + run.stderr)
        with self.assertRaises(gui.GuiError):
            gui.poll(lambda: os.path.exists(result), 3, "nothing to run")


class ShareStartsTheAppTest(unittest.TestCase):
    """`velmora --share` with no app running: the app starts, and its picker lists the
scripts of the folder (which it has only begun to read as the share arrives)."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-share-")
        self.env = gui.fresh_environment(self.home)
        header = "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n" \
                 "// icon-color: blue; icon-glyph: magic; share-sheet-inputs: %s;\n"
        record = ("let fm = FileManager.local()\n"
                  "fm.writeString(fm.joinPath(fm.documentsDirectory(), '%s.json'), JSON.stringify({count: args.plainTexts.length,"
                  " first: args.plainTexts[0], last: args.plainTexts[args.plainTexts.length - 1]}))\n")
        self.scripts = gui.write_scripts(self.home, {"Texts": header % "plain-text" + record % "Texts",
                                                     "Pictures": header % "image" + record % "Pictures",
                                                     "Weather": "log('sunny')\n"})
        self.process = None

    def tearDown(self):
        if self.process:
            self.process.terminate()
            self.process.wait(timeout=gui.scaled(10))

    def picker(self, app):
        picker = gui.window(app, "Run Script")
        return picker, sorted(gui.name(b) for b in gui.find_all(picker, "push button"))

    def test_the_picker_of_a_share_that_starts_the_app_lists_the_scripts(self):
        self.process = subprocess.Popen([VELMORA, "--share", "some text"], env=self.env)
        app = gui.application("velmora")
        picker, buttons = self.picker(app)
        self.assertEqual(buttons, ["Cancel", "Texts"])
        gui.snapshot(BUS_NAME, OBJECT_PATH, "app-share-starts-the-app.png")
        gui.click(app, gui.find(picker, "push button", "Cancel"))
        gui.poll(lambda: not gui.showing(picker), 5, "the picker to close")

        # Shared items that no script takes: the picker says so, and offers no list.
        subprocess.run([VELMORA, "--share", "https://example.org/page"], env=self.env, check=True, timeout=gui.scaled(20))
        picker, buttons = self.picker(app)
        self.assertEqual(buttons, ["OK"])
        gui.find(picker, "label", "No script takes the shared items (URLs). A script takes them once their kind is on "
                                  "in Share Sheet Inputs in its settings.")
        gui.snapshot(BUS_NAME, OBJECT_PATH, "app-share-no-script-takes.png")
        gui.click(app, gui.find(picker, "push button", "OK"))
        gui.poll(lambda: not gui.showing(picker), 5, "the picker to close")

        # Thousands of items at once reach the running app, and the script gets them all.
        words = ["word %d" % i for i in range(5000)]
        subprocess.run([VELMORA, "--share", *words], env=self.env, check=True, timeout=gui.scaled(60))
        picker, buttons = self.picker(app)
        self.assertEqual(buttons, ["Cancel", "Texts"])
        gui.click(app, gui.find(picker, "push button", "Texts"))
        result = os.path.join(self.scripts, "Texts.json")
        gui.poll(lambda: os.path.exists(result) and gui.file_text(result), 30, "the script to record what it got")
        self.assertEqual(json.loads(gui.file_text(result)), {"count": 5000, "first": "word 0", "last": "word 4999"})
        self.assertIsNone(self.process.poll(), "the app ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
