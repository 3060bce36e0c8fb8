"""Drives a GTK program through the accessibility tree (AT-SPI), as a user and a
screen reader would: find widgets by role and name, click, type, read text back.

Every wait polls with a deadline; nothing sleeps for a fixed time. Acting on a window
while another window of the same program is modal and showing is refused, as a user
could not do it either."""

import ctypes
import errno
import os
import re
import signal
import struct
import subprocess
import time
import unittest
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


class GuiError(AssertionError):
    pass


# Instrumented builds run several times slower: scripts/sanitize stretches deadlines.
TIME_SCALE = min(max(float(os.environ.get("VELMORA_TEST_TIME_SCALE", "1") or 1), 1.0), 100.0)


def scaled(seconds):
    """A deadline in seconds stretched as every wait here is: for the time-outs the
tests give subprocess calls (starting, asking and ending the program under test)."""
    return seconds * TIME_SCALE


def poll(predicate, timeout=10.0, what="condition"):
    """Waits for `predicate` to return something true and returns it. `what` names what
    is waited for in the error; a callable is asked at the deadline, so it can describe
    the state the wait ended in."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise GuiError("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(0.01)


def children(node):
    try:
        count = node.get_child_count()
    except Exception:
        return []
    result = []
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            child = None
        if child is not None:
            result.append(child)
    return result


def role(node):
    try:
        return node.get_role_name()
    except Exception:
        return ""


def name(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def states(node):
    try:
        return node.get_state_set()
    except Exception:
        return None


# The roles of top-level windows as GTK reports them.
WINDOW_ROLES = ("frame", "window", "dialog")


def showing(window):
    """Whether `window` (a frame, window or dialog) is on screen; one that is gone is not.
GTK reports the "showing" state for windows only, so for any other node the answer
would always be no: asking about one is refused. A widget hidden by its screen leaves
the tree (see `absent`)."""
    try:
        kind = window.get_role_name()
    except Exception:
        # Closed windows and ended programs no longer answer.
        return False
    if kind not in WINDOW_ROLES:
        raise GuiError("%s %r is no window: only windows report whether they show" % (kind, name(window)))
    s = states(window)
    return bool(s and s.contains(Atspi.StateType.SHOWING))


def application(app_name, timeout=40.0):
    desktop = Atspi.get_desktop(0)

    def find():
        for app in children(desktop):
            if name(app) == app_name:
                return app
        return None

    return poll(find, timeout, "application " + app_name)


def windows(app):
    return [w for w in children(app) if role(w) in WINDOW_ROLES]


def window(app, title=None, timeout=20.0):
    def find():
        for w in windows(app):
            if showing(w) and (title is None or name(w) == title):
                return w
        return None

    return poll(find, timeout, "window %r" % title)


def find_all(root, role_name=None, name_text=None, limit=5000):
    found, queue, seen = [], [root], 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        if (role_name is None or role(node) == role_name) and (name_text is None or name(node) == name_text):
            found.append(node)
        queue.extend(children(node))
    return found


def find(root, role_name=None, name_text=None, timeout=10.0):
    return poll(lambda: (find_all(root, role_name, name_text) or [None])[0], timeout,
                "%s %r" % (role_name, name_text))


def absent(root, role_name=None, name_text=None, timeout=10.0):
    poll(lambda: not find_all(root, role_name, name_text), timeout, "%s %r to go" % (role_name, name_text))


# What no screen reader should read out: a widget named after its GTK class.
TYPE_NAME = re.compile(r"^((Gtk|gtkmm__|Gdk|WebKit)[A-Za-z]*|Velmora[A-Z][A-Za-z]*)$")


def named_after_class(root, role_name=None):
    """The names of the nodes below `root` (of `role_name`, when given) that GTK named
    after their widget class, as it names an unlabelled widget."""
    return [name(n) for n in find_all(root, role_name, None, limit=20000) if TYPE_NAME.match(name(n))]


# A name that still holds its mnemonic's underscore ("_Details Details"): a screen reader
# reads the underscore out.
MNEMONIC = re.compile(r"(^|\s)_[^\W_]")
# Our own widget classes, as gtkmm names them ("gtkmm__CustomObject_VelmoraGalleryGroup").
CUSTOM_TYPE_NAME = re.compile(r"^gtkmm__CustomObject_[A-Za-z_]*$")


def unreadable_names(root, limit=20000):
    """What a screen reader would read wrongly below `root`, each name with its role and
the nearest ancestor with a name of its own, so a failure says where: a name that is a
widget class's (as GTK names a widget nobody named), or one that holds a mnemonic's
underscore. A node whose name is a text it shows itself (a label reading "GtkSourceView")
is what it says."""
    found = set()
    for node in find_all(root, limit=limit):
        shown = name(node)
        if not (TYPE_NAME.match(shown) or CUSTOM_TYPE_NAME.match(shown) or MNEMONIC.search(shown)):
            continue
        if any(text(label) == shown for label in find_all(node, "label", limit=50)):
            continue
        above = node.get_parent() if node is not None else None
        while above is not None and (not name(above) or TYPE_NAME.match(name(above)) or CUSTOM_TYPE_NAME.match(name(above))):
            above = above.get_parent()
        found.add("%r (%s) in %s %r" % (shown, role(node), role(above) if above else "?", name(above) if above else ""))
    return sorted(found)


def every_window_unreadable_names(app):
    """`unreadable_names` of every window `app` shows, its open menus and popovers with
them (they are in the tree below the widget they belong to while they show), by window."""
    found = {}
    for w in windows(app):
        if showing(w):
            names = unreadable_names(w)
            if names:
                found[name(w)] = names
    return found


def window_of(node):
    while node is not None and role(node) not in WINDOW_ROLES:
        try:
            node = node.get_parent()
        except Exception:
            return None
    return node


def check_not_blocked(app, node):
    """Refuses to act below a window while another window of the app is modal. A modal
    window itself may be acted on: one shown over another modal window (an alert over a
    sheet) is the one on top."""
    own = window_of(node)
    own_states = states(own) if own is not None else None
    if own_states and own_states.contains(Atspi.StateType.MODAL):
        return
    for w in windows(app):
        s = states(w)
        if s and s.contains(Atspi.StateType.MODAL) and showing(w) and name(w) != name(own):
            raise GuiError("window %r is modal: cannot act on %r" % (name(w), name(own)))


def do_action(app, node, action_name="click"):
    check_not_blocked(app, node)
    action = node.get_action_iface()
    if action is None:
        raise GuiError("%s %r has no actions" % (role(node), name(node)))
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) == action_name:
            action.do_action(i)
            return
    raise GuiError("%s %r has no action %r" % (role(node), name(node), action_name))


def click(app, node):
    do_action(app, node, "click")


def click_row(app, row):
    """A real click in the middle of a list row, as a user makes it: GTK 4.8 offers no
    action on list rows. Every window sits at +0+0 without a window manager, so window
    coordinates are screen ones; the row's window must be the one on top."""
    check_not_blocked(app, row)
    poll(lambda: row.get_extents(Atspi.CoordType.WINDOW).width > 0, 5, "the row on screen")
    box = row.get_extents(Atspi.CoordType.WINDOW)
    Atspi.generate_mouse_event(box.x + box.width // 2, box.y + box.height // 2, "b1c")


def set_text(app, node, text):
    check_not_blocked(app, node)
    editable = node.get_editable_text_iface()
    if editable is None:
        raise GuiError("%s %r is not editable" % (role(node), name(node)))
    editable.set_text_contents(text)


def text(node):
    iface = node.get_text_iface()
    if iface is None:
        return name(node)
    return iface.get_text(0, iface.get_character_count())


def activate_action(bus_name, object_path, action, parameter=None):
    """Activates an application action over org.gtk.Actions (test-only hooks)."""
    params = "[]" if parameter is None else "[<%s>]" % parameter
    subprocess.run(["gdbus", "call", "--session", "--dest", bus_name, "--object-path", object_path,
                    "--method", "org.gtk.Actions.Activate", action, params, "{}"],
                   check=True, stdout=subprocess.DEVNULL, timeout=scaled(10))


def clipboard_text(display_name, timeout=10.0):
    """What another program on the display pastes as text, or "(why not)"."""
    gi.require_version("Gdk", "4.0")
    from gi.repository import Gdk, GLib
    clipboard = Gdk.Display.open(display_name).get_clipboard()
    read = {}

    def finish(board, result):
        try:
            read["text"] = board.read_text_finish(result)
        except GLib.Error as error:
            read["text"] = "(%s)" % error.message
    clipboard.read_text_async(None, finish)
    context = GLib.MainContext.default()

    def arrived():
        while context.iteration(False):
            pass
        return "text" in read
    poll(arrived, timeout, "the clipboard's text")
    return read["text"]


def clipboard_bytes(display_name, mime_type, timeout=10.0):
    """What another program on the display pastes as `mime_type` ("text/uri-list"), as
    bytes, or None when the clipboard offers no such form."""
    gi.require_version("Gdk", "4.0")
    from gi.repository import Gdk, Gio, GLib
    clipboard = Gdk.Display.open(display_name).get_clipboard()
    read = {}

    def finish(board, result):
        try:
            stream, _ = board.read_finish(result)
        except GLib.Error:
            read["bytes"] = None
            return
        # Read as it arrives: the display's events that carry it need this main loop.
        copy = Gio.MemoryOutputStream.new_resizable()

        def copied(target, spliced):
            target.splice_finish(spliced)
            read["bytes"] = target.steal_as_bytes().get_data()
        copy.splice_async(stream, Gio.OutputStreamSpliceFlags.CLOSE_SOURCE | Gio.OutputStreamSpliceFlags.CLOSE_TARGET,
                          GLib.PRIORITY_DEFAULT, None, copied)
    clipboard.read_async([mime_type], GLib.PRIORITY_DEFAULT, None, finish)
    context = GLib.MainContext.default()

    def arrived():
        while context.iteration(False):
            pass
        return "bytes" in read
    poll(arrived, timeout, "the clipboard's " + mime_type)
    return read["bytes"]


def snapshot(bus_name, object_path, name):
    """Saves a PNG of the program's top window as `name` in the PNG folder, through the
    program's test-only "snapshot" action. Asked once: every test program asks its window
    again until it has drawn."""
    path = os.path.join(png_folder(), name)
    if os.path.exists(path):
        os.remove(path)
    activate_action(bus_name, object_path, "snapshot", "'%s'" % path)
    poll(lambda: os.path.exists(path), 20, "screenshot " + name)
    return path


def clickable(node):
    """The node itself, or the first node below it that has a "click" action (a menu
    button acts through its inner button)."""
    for candidate in [node] + find_all(node, None, None, limit=20):
        try:
            action = candidate.get_action_iface()
        except Exception:
            action = None
        if action and "click" in [action.get_action_name(i) for i in range(action.get_n_actions())]:
            return candidate
    return node


def whats_new_decided(env):
    """Whether the app under `env` has decided on its release notes: once it has shown
    them, or found nothing to show, it records the version it decided for in its
    preferences (in the same main-loop turn, after presenting the notes)."""
    folder = os.path.join(env["XDG_DATA_HOME"], "velmora", "Library", "Preferences")
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return False
    for file_name in names:
        try:
            # Suites are replaced whole, so a read never meets half a file.
            with open(os.path.join(folder, file_name), "rb") as f:
                if b"WhatsNewManager.previousVersion" in f.read():
                    return True
        except OSError:
            pass
    return False


def close_whats_new(app, env, when_shown=None, timeout=20.0):
    """Closes the release notes the app shows once per version over its main window,
    if it shows them; `when_shown` runs while they show. Waits for the app's decision
    rather than for a while: a fresh home gets no notes, and a loaded machine may take
    seconds to show them."""
    def shown():
        for w in windows(app):
            if showing(w) and name(w) == "What's New":
                return w
        return None

    # The notes are presented before the decision is recorded, in one turn of the app's
    # main loop, and the app answers the tree's reads between turns: once the decision
    # is on disk, a read of the windows is the final answer.
    notes = poll(lambda: shown() or (whats_new_decided(env) and (shown() or "none")), timeout,
                 "the app to decide on What's New")
    if notes == "none":
        return
    if when_shown:
        when_shown(notes)
    click(app, find(notes, "push button", "Close"))
    poll(lambda: not showing(notes), 5, "What's New to close")


def load_shard(loader, tests, pattern):
    """unittest's load_tests hook for a file registered as several test entries: with
    VELMORA_GUI_SHARD=K/N only every N-th test, from the K-th on, runs. A long file run as
    one entry takes minutes on a loaded machine and then meets its time-out; in parts, each
    part has the whole time-out and the parts run side by side."""
    shard = os.environ.get("VELMORA_GUI_SHARD")
    if not shard:
        return tests

    def flatten(suite):
        for item in suite:
            if isinstance(item, unittest.TestSuite):
                yield from flatten(item)
            else:
                yield item

    index, count = (int(part) for part in shard.split("/"))
    ordered = sorted(flatten(tests), key=lambda test: test.id())
    return unittest.TestSuite(ordered[index - 1::count])


def png_folder():
    folder = os.environ.get("VELMORA_TEST_PNG_DIR") or os.path.join(os.environ.get("TMPDIR", "/tmp"), "velmora-gui-png")
    os.makedirs(folder, exist_ok=True)
    return folder


def write_scripts(home, sources):
    """The app's scripts folder under `home`, made and given one NAME.js file per entry
    of `sources` (name to text); returns its path."""
    folder = os.path.join(home, "data", "velmora", "Documents")
    os.makedirs(folder, exist_ok=True)
    for script, source in sources.items():
        with open(os.path.join(folder, script + ".js"), "w") as f:
            f.write(source)
    return folder


def write_dot_png(path):
    """A 1 x 1 PNG at `path`, for scripts that show an image; returns the path."""
    with open(path, "wb") as f:
        f.write(bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                              "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201"
                              "e2c5dc8e0000000049454e44ae426082"))
    return path


def write_png(path, width, height):
    """A grey PNG of `width` x `height` pixels at `path`, which the image decoder reads;
    returns the path."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x80\x80\x80" * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return path


def file_text(path):
    """The text of the file at `path`, read and closed at once (for polls)."""
    with open(path) as f:
        return f.read()


def small_file_system(test, path, size="32m"):
    """A file system of its own at `path` (a tmpfs of `size`), for the test's life: made
with mount, so the test is skipped where mounting is not allowed (not root), and
unmounted at the test's clean-up, after its tearDown has ended the program under test.
Returns a function that fills it, after which every new file or growth there fails with
"No space left on device", as on a full disk."""
    os.makedirs(path, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", path], capture_output=True)
    if mounted.returncode != 0:
        test.skipTest("cannot mount a file system here: " + mounted.stderr.decode(errors="replace").strip())
    test.addCleanup(lambda: subprocess.run(["umount", "-l", path], check=False))

    def fill():
        # Smaller and smaller pieces, down to a byte: no page is left for a new file.
        with open(os.path.join(path, ".filler"), "ab", buffering=0) as f:
            piece = 1 << 20
            while piece:
                try:
                    f.write(b"\0" * piece)
                except OSError as error:
                    if error.errno != errno.ENOSPC:
                        raise
                    piece //= 2
    return fill


PR_SET_PDEATHSIG = 1


def start_dying_with_us(arguments, **popen_arguments):
    """Starts `arguments` as a direct child that the kernel kills when this process ends,
however it ends: a test killed or crashed leaves no server behind. Stop it with `stop`."""
    parent = os.getpid()

    def die_with_parent():
        if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL) != 0:
            os._exit(127)
        # The parent may have ended before the request took hold.
        if os.getppid() != parent:
            os._exit(127)

    return subprocess.Popen(arguments, preexec_fn=die_with_parent, **popen_arguments)


def stop(process, timeout=10.0):
    """Ends a child started here and waits for it: politely first, then for sure."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=scaled(timeout))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


def launch(program, env):
    """Starts the app and waits for its main window: (process, application, main window)."""
    process = subprocess.Popen([program], env=env)
    app = application("velmora")
    return process, app, window(app, "Velmora")


# Where the program under test looks for the gallery and for updates unless a test
# serves them: a privileged port on loopback, where nothing of a test listens, so no
# test waits for or depends on the network.
UNREACHABLE_GALLERY_URL = "http://127.0.0.1:9/v1/index.json"
UNREACHABLE_UPDATE_FEED_URL = "http://127.0.0.1:9/latest-build.json"


def fresh_environment(home):
    """A private home for the program under test, as the GUI tests need it; the
gallery and the update feed are out of reach."""
    env = dict(os.environ)
    for sub in ("data", "config", "cache", "runtime"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "runtime"), 0o700)
    os.makedirs(os.path.join(home, "config", "gtk-4.0"), exist_ok=True)
    with open(os.path.join(home, "config", "gtk-4.0", "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n")
    env.update({"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "XDG_RUNTIME_DIR": os.path.join(home, "runtime"), "LANG": "C.UTF-8", "GSK_RENDERER": "cairo",
                "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "0", "GTK_A11Y": "atspi",
                "VELMORA_GALLERY_URL": UNREACHABLE_GALLERY_URL, "VELMORA_UPDATE_FEED_URL": UNREACHABLE_UPDATE_FEED_URL})
    return env
