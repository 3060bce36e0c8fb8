#!/usr/bin/env bash
# Cold start of a headless run: `velmora-intents` running the inline script `return 1`,
# against a bare process that creates a JavaScriptCore context and evaluates the same
# source, and against `node -e` printing the same. Targets: at most 1.5 times the bare
# process and at most half of node. Usage: bench/intents/cold-start.sh [BUILD_DIR]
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
  -n node "node -e 'console.log((function(){ return 1 })())'"

python3 - "$results/runs.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
intents, bare, node = runs["velmora-intents"], runs["bare-jsc"], runs["node"]
print(f"velmora-intents / bare JavaScriptCore: {intents / bare:.2f} (target at most 1.50)")
print(f"velmora-intents / node:                {intents / node:.2f} (target at most 0.50)")
PY
