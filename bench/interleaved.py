#!/usr/bin/env python3
"""Runs programs interleaved and compares them by median ratios.

    bench/interleaved.py [--runs N] [--warmup N] [--resident-after SECONDS]
                         [--target NAME[/OTHER][:FIGURE]=RATIO ...] [--expect-status NAME=STATUS ...]
                         [--prepare NAME=SHELL_COMMAND ...]
                         BASELINE=COMMAND NAME=COMMAND ...

Each round runs every command once, in the order given (A B A B ...), each in a fresh
process, so a machine that gets busier or quieter during the benchmark moves both sides
alike. The first command is the baseline. For each command it prints the medians of its
wall time, CPU time (user + system, its waited-for children included) and peak resident
memory, and for each other command the median of its per-round ratios to the baseline:
one slow round on a shared machine moves a mean, not a median.

With --resident-after, each program is left running for that many seconds instead of
timing it to its end, then its resident memory is read (from /proc) and it is sent
SIGTERM; the figures are the resident memory, split into anonymous and file-backed.

A timed program must exit 0, or the status --expect-status NAME=STATUS gives.
--prepare NAME=SHELL_COMMAND runs the shell command, untimed, before each run of NAME
(to give each run the same files to start from).

--target NAME[/OTHER][:FIGURE]=RATIO prints whether the median of NAME's per-round
ratios to OTHER (the baseline when left out) is at most RATIO, for FIGURE: wall, cpu or
peak (rss, anon or file with --resident-after), by default the first of them. The exit
status stays 0 either way: a benchmark reports, a test asserts.
"""

import argparse
import os
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def run_timed(argv, peak_file, expected_status):
    """Wall seconds, CPU seconds and peak resident KiB of one run of argv.

    The program starts through /usr/bin/time, which reads its peak: a process started
    from this one directly would count this interpreter's memory as its own peak (the
    kernel carries the peak over from the process image that exec replaced)."""
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak_file, "--", *argv],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != expected_status:
        sys.exit(f"interleaved: {shlex.join(argv)} exited with {code}, not {expected_status}")
    with open(peak_file) as peak:
        return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "peak": int(peak.read().split()[-1])}


def resident(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
                fields[key] = int(value.split()[0])
    return fields


def run_resident(argv, seconds):
    """Resident KiB (total, anonymous, file-backed) of argv after it ran for `seconds`."""
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            sys.exit(f"interleaved: {shlex.join(argv)} ended after {seconds - (deadline - time.monotonic()):.1f} s "
                     f"with {process.returncode} before its memory was read")
        time.sleep(0.05)
    fields = resident(process.pid)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return {"rss": fields["VmRSS"], "anon": fields.get("RssAnon", 0),
            "file": fields.get("RssFile", 0) + fields.get("RssShmem", 0)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--resident-after", type=float)
    parser.add_argument("--target", action="append", default=[])
    parser.add_argument("--expect-status", action="append", default=[])
    parser.add_argument("--prepare", action="append", default=[])
    parser.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    options = parser.parse_args()

    commands = []
    for spec in options.commands:
        name, equals, command = spec.partition("=")
        if not equals or not name or not command:
            parser.error(f"expected NAME=COMMAND, got {spec!r}")
        commands.append((name, shlex.split(command)))
    if len(commands) < 2:
        parser.error("give a baseline and at least one command to compare with it")
    expected = {}
    for spec in options.expect_status:
        name, _, status = spec.partition("=")
        argv = dict(commands).get(name)
        if argv is None:
            parser.error(f"--expect-status names no command: {name!r}")
        expected[shlex.join(argv)] = int(status)
    prepare = {}
    for spec in options.prepare:
        name, _, command = spec.partition("=")
        if name not in dict(commands):
            parser.error(f"--prepare names no command: {name!r}")
        prepare[name] = command

    def run(name, argv):
        if name in prepare:
            subprocess.run(prepare[name], shell=True, check=True)
        return measure(argv)

    if options.resident_after is not None:
        measure = lambda argv: run_resident(argv, options.resident_after)
        figures = [("rss", "resident", 1 / 1024, "MiB"), ("anon", "anonymous", 1 / 1024, "MiB"),
                   ("file", "file-backed", 1 / 1024, "MiB")]
    else:
        peak_file = tempfile.NamedTemporaryFile(prefix="interleaved-peak-")
        measure = lambda argv: run_timed(argv, peak_file.name, expected.get(shlex.join(argv), 0))
        figures = [("wall", "wall", 1000, "ms"), ("cpu", "CPU", 1000, "ms"), ("peak", "peak resident", 1 / 1024, "MiB")]

    for _ in range(options.warmup):
        for name, argv in commands:
            run(name, argv)
    rounds = []
    for _ in range(options.runs):
        rounds.append([run(name, argv) for name, argv in commands])

    width = max(len(name) for name, _ in commands)
    print(f"{options.runs} interleaved rounds after {options.warmup} warm-up rounds; medians:")
    for index, (name, _) in enumerate(commands):
        parts = []
        for key, label, scale, unit in figures:
            parts.append(f"{label} {statistics.median(r[index][key] for r in rounds) * scale:.1f} {unit}")
        print(f"  {name:<{width}}  " + ", ".join(parts))
    names = [name for name, _ in commands]

    def ratio(name, other, key):
        """The median of the per-round ratios of name's figure to other's."""
        a, b = names.index(name), names.index(other)
        return statistics.median(r[a][key] / r[b][key] for r in rounds if r[b][key] > 0)

    baseline = names[0]
    for name in names[1:]:
        parts = [f"{label} {ratio(name, baseline, key):.2f}" for key, label, _, _ in figures]
        print(f"  {name} / {baseline}: " + ", ".join(parts))
    labels = {key: label for key, label, _, _ in figures}
    for target in options.target:
        compared_names, _, limit = target.partition("=")
        compared_names, _, key = compared_names.partition(":")
        name, _, other = compared_names.partition("/")
        other = other or baseline
        key = key or figures[0][0]
        if name not in names or other not in names or key not in labels or not limit:
            parser.error(f"--target {target!r}: expected NAME[/OTHER][:FIGURE]=RATIO with names of commands "
                         f"and a figure among {', '.join(labels)}")
        value = ratio(name, other, key)
        verdict = "met" if value <= float(limit) else "NOT met"
        print(f"  target {name} / {other} at most {float(limit):.2f} ({labels[key]}): {value:.2f}, {verdict}")

if __name__ == "__main__":
    main()
