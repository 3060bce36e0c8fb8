#!/usr/bin/env bash
# Times cold runs of one widget timeline request and of one inline "hello" intent, each
# in a fresh process over the same private data folder, and prints their ratio.
set -euo pipefail
widget=$1
intents=$2
work=$(mktemp -d /var/tmp/velmora-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_DATA_HOME/velmora/Documents" "$XDG_CONFIG_HOME"
cat > "$XDG_DATA_HOME/velmora/Documents/Hello.js" <<'JS'
const w = new ListWidget()
w.addText("hello")
Script.setWidget(w)
JS
printf '{"intent": "RunScriptInlineIntent", "script": "return \\"hello\\""}' > "$work/hello.json"

hyperfine -N --warmup 3 --runs 30 --export-json "$work/times.json" \
  "$widget timeline --family medium --script Hello" \
  "$intents $work/hello.json"
python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
widget, intents = (r["mean"] for r in results)
print(f"velmora-widget timeline: {widget * 1000:.1f} ms, velmora-intents hello: {intents * 1000:.1f} ms, "
      f"ratio {widget / intents:.2f} (target at most 1.30)")
PY
