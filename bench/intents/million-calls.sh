#!/usr/bin/env bash
# A million bridge calls in one headless run, the whole process timed: `velmora-intents`
# running an inline script that calls `Script.name()` a million times, against GJS
# calling `GLib.get_monotonic_time()` a million times (`gjs -c`), and against the bare
# JavaScriptCore process running a loop of a million calls of a plain script function
# (what the engine alone costs for the loop). Interleaved by bench/interleaved.py
# (median ratios of the rounds). Target: velmora-intents at most GJS's time, wall and CPU.
# bench_native_calls measures the call itself inside one process; this measures what a
# user waits for. Usage: bench/intents/million-calls.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
rounds=${2:-20}
bin=$build/bin
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# A private data folder, so the run neither reads nor writes the user's scripts.
export XDG_DATA_HOME=$results/data HOME=$results
mkdir -p "$XDG_DATA_HOME"
loop='for (let i = 0; i < 1000000; i++) Script.name(); return 1'
printf '{"intent": "RunScriptInlineIntent", "script": "%s"}\n' "$loop" > "$results/intent.json"

"$here/bench/interleaved.py" --runs "$rounds" --warmup 2 \
  --target velmora-intents/gjs=1.0 --target velmora-intents/gjs:cpu=1.0 \
  gjs="gjs -c 'const GLib = imports.gi.GLib; for (let i = 0; i < 1000000; i++) GLib.get_monotonic_time(); print(1)'" \
  velmora-intents="$bin/velmora-intents --no-windows $results/intent.json" \
  bare-jsc="$bin/bench_bare_jsc 'function name() { return \"x\" + 1 } for (let i = 0; i < 1000000; i++) name(); return 1'"
