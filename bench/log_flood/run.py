#!/usr/bin/env python3
"""A script that logs a flood of lines, in the app and headless.

    bench/log_flood/run.sh [BUILD_DIR] [LINES] [ROUNDS] [loop|batches]

(run.sh starts this inside a virtual display and a private session bus.)

Each round runs the same script once headless (velmora-run-script, its output thrown
away, as a terminal that keeps up would take it) and once in the app, interleaved, so a
machine that gets busier moves both alike. In the app the script is handed over as a run
link to an app already open on the scripts tab that has run a script once (the engine's
first start is not the flood's), whose log then shows its lines. The script logs LINES
lines in one loop ("loop", the default), or in batches of 1,000 with a turn of the main
loop after each ("batches", a script that logs as it goes), then writes a file; the run in
the app has ended for this benchmark once that file is there and the window answers a
request at once again (its lines shown and laid out).

While the app runs it, a second thread asks the window for its actions
(org.gtk.Actions.DescribeAll, answered on the app's main thread) every 20 ms and keeps
the longest wait. Figures, as medians of the rounds:

  headless   wall seconds of velmora-run-script
  app        wall seconds from the link to the end file and a prompt answer; target at most
             2 times headless (the median of the rounds' ratios)
  answer     the longest a request waited while the app ran the flood; target at most
             200 ms. A script's own loop holds the main thread, where the engine runs, for
             as long as it takes: "batches" shows what the log costs the window beside it
  stopped    rounds whose run the app stopped for holding the main thread too long (the
             10-second bound; target none)
  kept       resident memory after the next run (a script of one line) cleared the log,
             less the memory before the flood (after the first run); target at most 50 MB
  peak       the most resident memory seen during the flood, less the memory before it

It reports; it does not fail on a missed target.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support", "gui"))
import velmora_atspi as gui  # noqa: E402
from gi.repository import Gio  # noqa: E402

BUS_NAME, OBJECT_PATH = "app.velmora.Velmora", "/app/velmora/Velmora"


def flood_source(lines, done_name, batches):
    line = "log('line ' + i + ' of a script that reports on everything it does')"
    if batches:
        loop = ("for (let i = 0; i < %d; i++) {\n  %s\n"
                "  if (i %% 1000 == 999) await new Promise(resolve => Timer.schedule(0, false, resolve))\n}\n" % (lines, line))
    else:
        loop = "for (let i = 0; i < %d; i++) %s\n" % (lines, line)
    return loop + ("const files = FileManager.local()\n"
                   "files.writeString(files.joinPath(files.documentsDirectory(), '%s'), 'done')\n" % done_name)


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def ask_window(env):
    """Seconds one request to the app's main thread took."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    start = time.perf_counter()
    bus.call_sync(BUS_NAME, OBJECT_PATH, "org.gtk.Actions", "DescribeAll", None, None, Gio.DBusCallFlags.NONE,
                  120000, None)
    return time.perf_counter() - start


class Prober(threading.Thread):
    """Asks the window every 20 ms, and reads the app's memory, until stopped."""

    def __init__(self, env, pid):
        super().__init__(daemon=True)
        self.env, self.pid = env, pid
        self.longest, self.peak = 0.0, 0
        self.running = True

    def run(self):
        while self.running:
            self.longest = max(self.longest, ask_window(self.env))
            self.peak = max(self.peak, resident_kib(self.pid))
            time.sleep(0.02)


def settle(env, seconds=1.0):
    """Waits until the window has answered at once for `seconds`."""
    quiet_since = time.perf_counter()
    while time.perf_counter() - quiet_since < seconds:
        if ask_window(env) > 0.05:
            quiet_since = time.perf_counter()
        time.sleep(0.05)


def app_round(velmora, env, documents, lines):
    done = os.path.join(documents, "flood-app.done")
    if os.path.exists(done):
        os.remove(done)
    process, app, _ = gui.launch(velmora, env)
    try:
        gui.close_whats_new(app, env)
        subprocess.run([velmora, "velmora:///run/Quiet"], env=env, check=True, timeout=120)
        settle(env, 3.0)
        before = resident_kib(process.pid)
        prober = Prober(env, process.pid)
        prober.start()
        start = time.perf_counter()
        subprocess.run([velmora, "velmora:///run/FloodApp"], env=env, check=True, timeout=120)
        # A run the app stops at its bound never writes the file.
        stopped = False
        while not os.path.exists(done):
            if process.poll() is not None:
                sys.exit("log_flood: the app ended during the flood")
            if time.perf_counter() - start > 120:
                stopped = True
                break
            time.sleep(0.005)
        # Shown, and the window free again: a request answered at once.
        while True:
            asked = time.perf_counter()
            if ask_window(env) <= 0.05:
                break
        seconds = asked - start
        settle(env, 1.0)
        prober.running = False
        prober.join()
        # The next run clears the log.
        subprocess.run([velmora, "velmora:///run/Quiet"], env=env, check=True, timeout=120)
        settle(env, 3.0)
        after = resident_kib(process.pid)
        return {"app": seconds, "answer": prober.longest, "kept": (after - before) / 1024,
                "peak": (prober.peak - before) / 1024, "stopped": stopped}
    finally:
        gui.stop(process)


def headless_round(run_script, env, script):
    start = time.perf_counter()
    result = subprocess.run([run_script, "--timeout", "600", script], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, timeout=900)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("log_flood: velmora-run-script ended with %d: %s" % (result.returncode, result.stderr))
    return seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    batches = len(sys.argv) > 4 and sys.argv[4] == "batches"
    velmora = os.path.join(build, "bin", "velmora")
    run_script = os.path.join(build, "bin", "velmora-run-script")
    home = tempfile.mkdtemp(prefix="velmora-log-flood-")
    try:
        env = gui.fresh_environment(home)
        documents = os.path.join(env["XDG_DATA_HOME"], "velmora", "Documents")
        os.makedirs(documents, exist_ok=True)
        for name, done in (("FloodApp", "flood-app.done"), ("FloodHeadless", "flood-headless.done")):
            with open(os.path.join(documents, name + ".js"), "w") as f:
                f.write(flood_source(lines, done, batches))
        with open(os.path.join(documents, "Quiet.js"), "w") as f:
            f.write("log('quiet')\n")
        figures = []
        for round_number in range(rounds):
            headless = headless_round(run_script, env, os.path.join(documents, "FloodHeadless.js"))
            app = app_round(velmora, env, documents, lines)
            app["headless"] = headless
            app["ratio"] = app["app"] / headless
            figures.append(app)
            print("round %d: headless %.2f s, app %.2f s (%.2f×), longest answer %.0f ms, peak +%.0f MB, kept +%.0f MB"
                  % (round_number + 1, headless, app["app"], app["ratio"], app["answer"] * 1000, app["peak"], app["kept"]),
                  flush=True)

        def median(key):
            return statistics.median(f[key] for f in figures)
        print("%d lines %s, %d rounds (medians)" % (lines, "in batches" if batches else "in one loop", rounds))
        print("  headless  %.2f s" % median("headless"))
        print("  app       %.2f s, %.2f× headless (target ≤ 2: %s)" % (median("app"), median("ratio"),
                                                                       "met" if median("ratio") <= 2 else "missed"))
        print("  answer    %.0f ms longest wait (target ≤ 200 ms: %s)" % (median("answer") * 1000,
                                                                          "met" if median("answer") <= 0.2 else "missed"))
        stopped = sum(f["stopped"] for f in figures)
        print("  stopped   %d of %d rounds (target none: %s)" % (stopped, rounds, "met" if not stopped else "missed"))
        print("  peak      +%.0f MB" % median("peak"))
        print("  kept      +%.0f MB after the next run (target ≤ 50 MB: %s)" % (median("kept"),
                                                                                "met" if median("kept") <= 50 else "missed"))
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
