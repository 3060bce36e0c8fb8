#!/usr/bin/env bash
# Cold start of a headless run: `velmora-intents` running the inline script `return 1`,
# against a bare process that creates a JavaScriptCore context and evaluates the same
# source, and against `node -e` and `gjs -c` printing the same, all interleaved by
# bench/interleaved.py (median ratios of the rounds). Targets: at most 1.5 times the bare
# process, at most half of node, at most 0.75 of gjs, and a peak memory at most 1.3 times
# the bare process's. Usage: bench/intents/cold-start.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
rounds=${2:-30}
bin=$build/bin
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# A private data folder, so the run neither reads nor writes the user's scripts.
export XDG_DATA_HOME=$results/data HOME=$results
mkdir -p "$XDG_DATA_HOME"
echo '{"intent": "RunScriptInlineIntent", "script": "return 1"}' > "$results/intent.json"

"$here/bench/interleaved.py" --runs "$rounds" --warmup 3 \
  --target velmora-intents=1.5 --target velmora-intents/node=0.5 --target velmora-intents/gjs=0.75 \
  --target velmora-intents:peak=1.3 \
  bare-jsc="$bin/bench_bare_jsc 'return 1'" \
  velmora-intents="$bin/velmora-intents $results/intent.json" \
  node="node -e 'console.log((function(){ return 1 })())'" \
  gjs="gjs -c 'print((function(){ return 1 })())'"
