#!/usr/bin/env bash
# Times cold starts of velmora (to its main window's first frame, 1,000 scripts in the
# folder) and of a minimal gtkmm window, each in a fresh process, and prints the ratio.
# Runs inside a virtual display and a private session bus (see CMakeLists.txt).
set -euo pipefail
velmora=$1
minimal=$2
work=$(mktemp -d /var/tmp/velmora-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export GSK_RENDERER=cairo GDK_BACKEND=x11 LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_DATA_HOME/velmora/Documents" "$XDG_CONFIG_HOME/gtk-4.0" "$XDG_CACHE_HOME"
printf '[Settings]\ngtk-enable-animations=false\n' > "$XDG_CONFIG_HOME/gtk-4.0/settings.ini"
for i in $(seq 1 1000); do
  printf '// Script %d\nlog("script %d")\n' "$i" "$i" > "$XDG_DATA_HOME/velmora/Documents/Script $i.js"
done

hyperfine -N --warmup 3 --runs 20 --export-json "$work/times.json" \
  "$velmora --exit-after-first-frame" \
  "$minimal"
python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
app, minimal = (r["mean"] for r in results)
print(f"velmora to first frame (1,000 scripts): {app * 1000:.1f} ms, minimal gtkmm window: {minimal * 1000:.1f} ms, "
      f"ratio {app / minimal:.2f} (target at most 1.50)")
PY
