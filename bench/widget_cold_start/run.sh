#!/usr/bin/env bash
# Cold runs of one widget timeline request against cold `velmora-intents` runs of the
# same script file, interleaved (bench/interleaved.py), each in a fresh process over the
# same private data folder. Target: the request at most 1.3 times the intent run (median
# of the per-round ratios). The request that also draws its entry (what the desktop host
# asks for) is shown beside it.
# Usage: bench/widget_cold_start/run.sh WIDGET INTENTS [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
widget=$1
intents=$2
rounds=${3:-30}
work=$(mktemp -d /var/tmp/velmora-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$XDG_DATA_HOME/velmora/Documents" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
cat > "$XDG_DATA_HOME/velmora/Documents/Hello.js" <<'JS'
const w = new ListWidget()
w.addText("hello")
Script.setWidget(w)
// Ends the intent run here, as it does the widget's; without it an intent run waits for
// its time-out, since a widget is no answer.
Script.complete()
JS
printf '{"intent": "RunScriptIntent", "fileName": "Hello"}' > "$work/hello.json"

"$here/interleaved.py" --runs "$rounds" --warmup 3 --target widget-timeline=1.3 \
  intents="$intents $work/hello.json" \
  widget-timeline="$widget timeline --family medium --script Hello" \
  widget-timeline-png="$widget timeline --family medium --script Hello --png $work/entry.png"
