#!/usr/bin/env bash
# Cold start of a headless run: `velmora-intents` running the inline script `return 1`,
# against a bare process that creates a JavaScriptCore context and evaluates the same
# source, and against `node -e` and `gjs -c` printing the same. Targets: at most 1.5 times
# the bare process, at most half of node, at most 0.75 of gjs, and a peak memory at most
# 1.3 times the bare process's. Usage: bench/intents/cold-start.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
bin=$build/bin
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# A private data folder, so the run neither reads nor writes the user's scripts.
export XDG_DATA_HOME=$results/data HOME=$results
mkdir -p "$XDG_DATA_HOME"
echo '{"intent": "RunScriptInlineIntent", "script": "return 1"}' > "$results/intent.json"

hyperfine --warmup 3 --min-runs 20 --export-json "$results/runs.json" \
  -n velmora-intents "$bin/velmora-intents $results/intent.json" \
  -n bare-jsc "$bin/bench_bare_jsc 'return 1'" \
  -n node "node -e 'console.log((function(){ return 1 })())'" \
  -n gjs "gjs -c 'print((function(){ return 1 })())'"

# Peak memory (maximum resident set) of each, the median of several runs.
peak() {
  for _ in 1 2 3 4 5 6 7; do
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
  done | sort -n | sed -n 4p
}
intents_kib=$(peak "$bin/velmora-intents" "$results/intent.json")
bare_kib=$(peak "$bin/bench_bare_jsc" 'return 1')

python3 - "$results/runs.json" "$intents_kib" "$bare_kib" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
intents, bare, node, gjs = runs["velmora-intents"], runs["bare-jsc"], runs["node"], runs["gjs"]
intents_kib, bare_kib = int(sys.argv[2]), int(sys.argv[3])
print(f"velmora-intents / bare JavaScriptCore: {intents / bare:.2f} (target at most 1.50)")
print(f"velmora-intents / node:                {intents / node:.2f} (target at most 0.50)")
print(f"velmora-intents / gjs:                 {intents / gjs:.2f} (target at most 0.75)")
print(f"peak memory: {intents_kib / 1024:.1f} MiB against {bare_kib / 1024:.1f} MiB, "
      f"{intents_kib / bare_kib:.2f} (target at most 1.30)")
PY
