"""Velmora as a user installs it: `cmake --install` into a prefix of its own, then every
installed program run from there with the source and build trees out of reach (a
mount namespace lays an empty folder over each), so nothing can quietly read what only
a developer's machine has. The app's first window shows words, not text keys, to a user
whose language has no catalog of its own (German here, falling back to English); an
intent, a widget timeline, a thumbnail and a runtime run answer as in the build tree;
the widget host finds its sibling program and shows its texts."""

import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import velmora_atspi as gui

BUILD, SOURCE, CMAKE = sys.argv[1:4]
del sys.argv[1:4]

# Every program a user runs; each must be installed and start from the prefix.
PROGRAMS = ("velmora", "velmora-resident", "velmora-notification-agent", "velmora-intents", "velmora-intents-ui",
            "velmora-widget", "velmora-widget-host", "velmora-thumbnails", "velmora-run-script", "velmora-clipboard")
# The desktop's entries, which start installed programs by their full path.
ENTRIES = ("share/applications/app.velmora.Velmora.desktop", "share/applications/app.velmora.Velmora.Share.desktop",
           "share/dbus-1/services/app.velmora.Velmora.service", "etc/xdg/autostart/app.velmora.Velmora-autostart.desktop",
           "share/thumbnailers/velmora.thumbnailer")
BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"
prefix = None


def setUpModule():
    global prefix
    # Without a mount namespace (no root, and user namespaces switched off) the trees
    # cannot be hidden, and a run could pass by reading them: say so rather than pass.
    probe = subprocess.run(out_of_reach(["true"]), capture_output=True, text=True, timeout=gui.scaled(20))
    if probe.returncode != 0:
        raise unittest.SkipTest("no mount namespace to hide the source and build trees in: " + probe.stderr.strip())
    prefix = tempfile.mkdtemp(prefix="velmora-install-")
    # Stripped: the programs behave the same, and the copy is a fraction of the size.
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix, "--strip"], check=True,
                   stdout=subprocess.DEVNULL, timeout=gui.scaled(120))


def tearDownModule():
    if prefix:
        shutil.rmtree(prefix, ignore_errors=True)


def hidden_trees():
    trees = [os.path.realpath(SOURCE)]
    build = os.path.realpath(BUILD)
    if not build.startswith(trees[0] + os.sep):
        trees.append(build)
    return trees


def out_of_reach(arguments):
    """`arguments` run in a mount namespace where the source and build trees are empty
    folders: a path compiled in from either leads nowhere. Unprivileged users get the
    namespace through a user namespace of their own."""
    mounts = " && ".join('mount -t tmpfs -o ro velmora-hidden "%s"' % tree for tree in hidden_trees())
    namespace = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        namespace += ["--user", "--map-root-user"]
    return namespace + ["--", "sh", "-c", mounts + ' && exec "$@"', "sh"] + list(arguments)


def installed_files(installed_prefix):
    """The files an install into `installed_prefix` wrote, by the list it keeps there."""
    with open(os.path.join(installed_prefix, "share", "app.velmora.Velmora", "installed-files.txt")) as f:
        installed = [line.rstrip("\n") for line in f if line.strip()]
    assert installed, "the installation lists no files"
    return installed


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(path + " is no PNG")
    return struct.unpack(">II", header[16:24])


class InstalledTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="velmora-installed-home-")
        self.env = gui.fresh_environment(self.home)
        # German, which has no catalog: the English one stands in, never the keys.
        self.env["LANG"] = "de_DE.UTF-8"
        self.env.pop("LANGUAGE", None)
        self.env.pop("LC_ALL", None)
        self.env.pop("LC_MESSAGES", None)
        self.env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + self.env.get("PATH", "")
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            gui.stop(process)
        for pid in self.clipboard_holders():
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.home, ignore_errors=True)

    def clipboard_holders(self):
        """The velmora-clipboard processes holding a copy made in this test: a copy is
        held after the program that made it has ended."""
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

    def program(self, name):
        return os.path.join(prefix, "bin", name)

    def run_installed(self, name, *arguments, input=None, check=True):
        result = subprocess.run(out_of_reach([self.program(name), *arguments]), env=self.env, input=input,
                                capture_output=True, text=True, timeout=gui.scaled(60))
        if check:
            self.assertEqual(result.returncode, 0, "%s %s: %s" % (name, " ".join(arguments), result.stderr))
        return result

    def start_installed(self, name, *arguments):
        process = gui.start_dying_with_us(out_of_reach([self.program(name), *arguments]), env=self.env)
        self.processes.append(process)
        return process

    def test_the_trees_are_out_of_reach_for_the_programs(self):
        # What the rest of this file relies on: a program in the namespace sees nothing of the trees.
        for tree in hidden_trees():
            self.assertTrue(os.listdir(tree), tree + " is empty outside the namespace")
            listing = subprocess.run(out_of_reach(["ls", "-A", tree]), capture_output=True, text=True,
                                     timeout=gui.scaled(20))
            self.assertEqual((listing.returncode, listing.stdout), (0, ""), listing.stderr)

    def test_every_program_is_installed_and_starts_from_the_prefix(self):
        for name in PROGRAMS:
            with self.subTest(name):
                self.assertTrue(os.access(self.program(name), os.X_OK), name + " is not installed")
                result = self.run_installed(name, "--version")
                self.assertIn("1.", result.stdout)
        catalog = os.path.join(prefix, "share", "locale", "en", "LC_MESSAGES", "velmora.mo")
        self.assertTrue(os.path.isfile(catalog), "the English catalog is not installed")

    def test_the_desktop_entries_start_the_programs_of_the_prefix_installed_to(self):
        # The prefix is given only when installing: entries written when the build was
        # configured named the configured one (/usr/local), and the launcher started nothing.
        for entry in ENTRIES:
            with self.subTest(entry):
                path = os.path.join(prefix, entry)
                with open(path) as f:
                    commands = [line.split("=", 1)[1].split()[0] for line in f
                                if line.startswith(("Exec=", "TryExec="))]
                self.assertTrue(commands, path)
                for command in commands:
                    self.assertEqual(os.path.dirname(command), os.path.join(prefix, "bin"), path)
                    self.assertTrue(os.access(command, os.X_OK), command)
                if entry.endswith(".desktop"):
                    check = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True,
                                           timeout=gui.scaled(20))
                    self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_the_installed_files_stay_apart_from_the_users_data(self):
        # Installed for one user, the prefix is ~/.local and ~/.local/share/velmora holds
        # her scripts: nothing installed may lie there, or removing it would take them along.
        self.assertFalse(os.path.exists(os.path.join(prefix, "share", "velmora")),
                         os.listdir(os.path.join(prefix, "share")))
        installed = installed_files(prefix)
        self.assertIn(os.path.join(prefix, ENTRIES[3]), installed)
        for path in installed:
            self.assertTrue(path.startswith(prefix + os.sep), path)

    def test_an_install_into_the_home_starts_at_login_and_is_removed_by_its_own_list(self):
        # Installed for one user (the README's ~/.local): desktops read autostart entries
        # from ~/.config/autostart, never from PREFIX/etc/xdg/autostart. The installation's
        # own list of files removes it whole, though the build folder's manifest has since
        # been written by another install.
        user_prefix = os.path.join(self.home, ".local")
        env = dict(os.environ, HOME=self.home)
        env.pop("XDG_CONFIG_HOME", None)
        env.pop("DESTDIR", None)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", user_prefix], check=True, env=env,
                       stdout=subprocess.DEVNULL, timeout=gui.scaled(120))
        autostart = os.path.join(self.home, ".config", "autostart", "app.velmora.Velmora-autostart.desktop")
        with open(autostart) as f:
            self.assertIn("Exec=%s --background" % os.path.join(user_prefix, "bin", "velmora"), f.read())
        self.assertFalse(os.path.exists(os.path.join(user_prefix, "etc")))
        listed = installed_files(user_prefix)
        self.assertIn(autostart, listed)
        other_prefix = tempfile.mkdtemp(prefix="velmora-install-other-")
        self.addCleanup(shutil.rmtree, other_prefix, True)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", other_prefix], check=True,
                       env=env, stdout=subprocess.DEVNULL, timeout=gui.scaled(120))
        subprocess.run(["sh", "-c", "xargs -d '\\n' rm -f -- < \"$1\"", "sh",
                        os.path.join(user_prefix, "share", "app.velmora.Velmora", "installed-files.txt")], check=True)
        left = [os.path.join(folder, name) for folder, _, names in os.walk(user_prefix) for name in names]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(autostart))

    def test_the_programs_without_a_window_reach_the_desktop_clipboard(self):
        # velmora-intents, velmora-widget and velmora-run-script copy through the installed
        # velmora-clipboard, which holds the copy for the others to paste.
        gui.write_scripts(self.home, {"Copier": "Pasteboard.copy('from a widget')\n"
                                                "const w = new ListWidget(); w.addText('copied'); Script.setWidget(w)\n"})
        png = os.path.join(self.home, "copier.png")
        result = self.run_installed("velmora-widget", "timeline", "--family", "small", "--script", "Copier", "--png", png)
        self.assertNotIn("Failed to execute", result.stderr)
        script = os.path.join(self.home, "paste.js")
        with open(script, "w") as f:
            f.write("log('pasted: ' + Pasteboard.paste()); Pasteboard.copy('from a run')\n")
        result = self.run_installed("velmora-run-script", script)
        self.assertIn("pasted: from a widget", result.stdout + result.stderr)
        intent = {"intent": "RunScriptInlineIntent", "script": "Script.setShortcutOutput(Pasteboard.paste())"}
        result = self.run_installed("velmora-intents", input=json.dumps(intent))
        answer = json.loads(result.stdout)
        self.assertEqual(answer["code"], 4, result.stdout + result.stderr)
        self.assertEqual(base64.b64decode(answer["output"]["data"]).decode(), "from a run")

    def test_an_intent_answers_with_its_texts(self):
        documents = os.path.join(self.home, "data", "velmora", "Documents")
        gui.write_scripts(self.home, {"Greeting": "Script.setShortcutOutput('hallo ' + args.plainTexts[0])\n"})
        cases = [
            ({"intent": "RunScriptInlineIntent", "script": "return 6 * 7"}, 0),
            # A bridge library (HTTP) loads from the prefix's lib/ the first time the script names it.
            ({"intent": "RunScriptInlineIntent",
              "script": "Script.setShortcutOutput(await new Request('data:text/plain,fetched').loadString())"}, 0),
            ({"intent": "RunScriptIntent", "fileName": "Greeting"}, 0),
            # The error message comes from the catalog: words, not its key.
            ({"intent": "RunScriptIntent", "fileName": "Missing"}, 1),
        ]
        answers = []
        for intent, exit_status in cases:
            with self.subTest(intent=intent):
                result = self.run_installed("velmora-intents", input=json.dumps(intent), check=False)
                self.assertEqual(result.returncode, exit_status, result.stderr)
                answers.append(json.loads(result.stdout))
        self.assertTrue(os.path.isdir(documents))
        self.assertEqual(answers[0]["code"], 4)
        self.assertEqual(answers[1]["code"], 4, answers[1])
        self.assertIn("output", answers[1])
        self.assertEqual(answers[2]["code"], 4)
        self.assertEqual(answers[3], {"code": 101, "errorMessage": 'No script named "Missing" is in the scripts folder.'})

    def test_a_widget_timeline_is_drawn(self):
        gui.write_scripts(self.home, {"Clock": "const w = new ListWidget(); w.addText('tick'); Script.setWidget(w)\n"})
        png = os.path.join(self.home, "entry.png")
        result = self.run_installed("velmora-widget", "timeline", "--family", "small", "--script", "Clock", "--png", png)
        timeline = json.loads(result.stdout)
        views = [entry["view"] for entry in timeline["entries"]]
        self.assertTrue(views, "an empty timeline")
        self.assertEqual(set(views), {"content"})
        self.assertEqual(png_size(png), (310, 310))

    def test_a_thumbnail_is_drawn_as_in_the_build_tree(self):
        sample = os.path.join(prefix, "share", "app.velmora.Velmora", "samples", "hello_velmora.velmora")
        installed = os.path.join(self.home, "installed.png")
        built = os.path.join(self.home, "built.png")
        self.run_installed("velmora-thumbnails", "-s", "128", sample, installed)
        # The build tree's thumbnailer, with its own fonts, draws the same picture: the
        # installed one found the icon font in the prefix.
        subprocess.run([os.path.join(BUILD, "bin", "velmora-thumbnails"), "-s", "128", sample, built], env=self.env,
                       check=True, timeout=gui.scaled(30))
        self.assertEqual(png_size(installed), (128, 128))
        with open(installed, "rb") as a, open(built, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_an_install_into_the_home_keeps_its_launcher_entry_and_other_applications_types(self):
        # Installed into ~/.local as the README says, the installation's launcher entry is
        # the user-level one: the app's first start took it for its quick actions' copy and
        # removed it, and the share target, read before the system's applications, became
        # the default opener of text files and pictures.
        user_prefix = os.path.join(self.home, ".local")
        env = dict(os.environ, HOME=self.home)
        env.pop("DESTDIR", None)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", user_prefix], check=True, env=env,
                       stdout=subprocess.DEVNULL, timeout=gui.scaled(120))
        applications = os.path.join(user_prefix, "share", "applications")
        subprocess.run(["update-desktop-database", applications], check=True, timeout=gui.scaled(20))
        entry = os.path.join(applications, "app.velmora.Velmora.desktop")
        with open(entry) as f:
            installed = f.read()
        # An editor the system has for text files.
        system = os.path.join(self.home, "system")
        os.makedirs(os.path.join(system, "applications"))
        with open(os.path.join(system, "applications", "editor.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=true %F\nMimeType=text/plain;image/png;\n")
        # The desktop reads a system folder's types from its cache, as a package's install makes it.
        subprocess.run(["update-desktop-database", os.path.join(system, "applications")], check=True,
                       timeout=gui.scaled(20))
        self.env.update({"XDG_DATA_HOME": os.path.join(user_prefix, "share"),
                         "XDG_DATA_DIRS": system + os.pathsep + "/usr/share"})
        self.env["PATH"] = os.path.join(user_prefix, "bin") + os.pathsep + self.env["PATH"]

        def gio_mime(mime_type):
            # In English, whatever the app's language here.
            return subprocess.run(["gio", "mime", mime_type], env=dict(self.env, LANG="C.UTF-8"), capture_output=True, text=True,
                                  timeout=gui.scaled(20)).stdout

        scripts = os.path.join(user_prefix, "share", "velmora", "Documents")
        os.makedirs(scripts)
        with open(os.path.join(scripts, "Weather.js"), "w") as f:
            f.write("log('sunny')\n")
        process = gui.start_dying_with_us(out_of_reach([os.path.join(user_prefix, "bin", "velmora")]), env=self.env)
        self.processes.append(process)
        main = gui.window(gui.application("velmora"), "Velmora")
        gui.find(main, "label", "Weather")
        # The quick actions are brought up to date with the listed scripts: their own list is written.
        shortcut_list = os.path.join(user_prefix, "share", "velmora", "Library", "ApplicationShortcutItems")
        gui.poll(lambda: os.path.exists(shortcut_list), 20, "the quick actions brought up to date")
        gui.stop(process)

        with open(entry) as f:
            self.assertEqual(f.read(), installed)
        self.assertIn("Default application for \u201cx-scheme-handler/velmora\u201d: app.velmora.Velmora.desktop",
                      gio_mime("x-scheme-handler/velmora"))
        for mime_type in ("text/plain", "image/png"):
            with self.subTest(mime_type):
                answer = gio_mime(mime_type)
                self.assertIn("Default application for \u201c%s\u201d: editor.desktop" % mime_type, answer)
                # Still offered in Open With.
                self.assertIn("app.velmora.Velmora.Share.desktop", answer.split("Registered applications:")[1])
        # A type nothing else opens stays with the share target.
        self.assertIn("Default application for \u201capplication/pdf\u201d: app.velmora.Velmora.Share.desktop",
                      gio_mime("application/pdf"))

    def test_the_runtime_runs_an_installed_sample(self):
        sample = os.path.join(prefix, "share", "app.velmora.Velmora", "samples", "runtime.js")
        result = self.run_installed("velmora-run-script", sample, "hi")
        self.assertIn("the timer fired", result.stdout + result.stderr)
        self.assertIn("done", result.stdout)

    def test_the_widget_host_starts_beside_the_widget_program_with_its_texts(self):
        self.start_installed("velmora-widget")
        host = gui.application("velmora-widget-host")
        empty = gui.window(host, "Widgets")
        gui.find(empty, "push button", "Add Widget…")

    def test_the_app_shows_its_first_window_in_words(self):
        gui.write_scripts(self.home, {"Weather": "log('sunny')\n"})
        self.start_installed("velmora")
        app = gui.application("velmora")
        main = gui.window(app, "Velmora")
        gui.close_whats_new(app, self.env)
        gui.find(main, "page tab", "Scripts")
        gui.find(main, "page tab", "Gallery")
        gui.find(main, "label", "Weather")
        gui.find(main, "push button", "Settings")
        # The installed program cannot write into the build tree: its picture goes to the
        # home, and is copied to the tests' PNG folder from here.
        picture = os.path.join(self.home, "installed-app.png")
        gui.activate_action(BUS_NAME, OBJECT_PATH, "snapshot", "'%s'" % picture)
        gui.poll(lambda: os.path.exists(picture), 20, "the app's picture")
        shutil.copy(picture, os.path.join(gui.png_folder(), "installed-app.png"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
