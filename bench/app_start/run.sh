#!/usr/bin/env bash
# Start-up and idle memory of velmora with 1,000 scripts in its folder, against a minimal
# gtkmm window (bench/app_start/minimal_window.cpp), run interleaved by
# bench/interleaved.py (median ratios of the rounds). Three measurements:
#
#   steady state   to the first frame, over a folder the app has opened before and left
#                  in good order (the headers it gives scripts it shows are written);
#                  target at most 1.3 times the minimal window
#   first start    to the first frame, each round over a fresh folder of 1,000 scripts
#                  without headers (the app writes the headers of those it shows)
#   idle memory    resident memory after IDLE seconds in the steady state, the minimal
#                  window kept open (--stay); target at most 1.4 times the window's
#
# Runs inside a virtual display and a private session bus (see CMakeLists.txt).
# Usage: run.sh VELMORA MINIMAL_WINDOW [ROUNDS] [IDLE_SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
velmora=$1
minimal=$2
rounds=${3:-20}
idle=${4:-10}
work=$(mktemp -d /var/tmp/velmora-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export GSK_RENDERER=cairo GDK_BACKEND=x11 LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_CONFIG_HOME/gtk-4.0" "$XDG_CACHE_HOME"
printf '[Settings]\ngtk-enable-animations=false\n' > "$XDG_CONFIG_HOME/gtk-4.0/settings.ini"

# A fresh app-group folder with 1,000 scripts that have no header yet.
fresh=$work/fresh
mkdir -p "$fresh/velmora/Documents"
for i in $(seq 1 1000); do
  printf '// Script %d\nlog("script %d")\n' "$i" "$i" > "$fresh/velmora/Documents/Script $i.js"
done

documents=$XDG_DATA_HOME/velmora/Documents
headers() { { grep -l -m1 -x '// Variables used by Velmora.' "$documents"/*.js || true; } | wc -l; }
sidecars() { find "$documents" -name '.*.saving' | wc -l; }

# The steady state: the app opens the folder once and is left until it has written what
# it writes (two seconds without a new header or an unfinished save), then quits in good
# order.
cp -a "$fresh" "$XDG_DATA_HOME"
"$velmora" 2>/dev/null &
app=$!
previous=-1 unchanged=0
for _ in $(seq 1 600); do
  sleep 0.2
  count=$(headers)
  if [ "$count" = "$previous" ] && [ "$(sidecars)" = 0 ]; then unchanged=$((unchanged + 1)); else unchanged=0; fi
  previous=$count
  [ "$unchanged" -ge 10 ] && break
done
kill -TERM "$app"
wait "$app" || true
before=$(headers)
echo "Steady state: $before of 1,000 scripts have their header."

echo
echo "To the first frame, steady state (target at most 1.30):"
"$here/interleaved.py" --runs "$rounds" --warmup 2 --target velmora=1.3 \
  minimal-window="$minimal" velmora="$velmora --exit-after-first-frame"
after=$(headers)
if [ "$after" != "$before" ] || [ "$(sidecars)" != 0 ]; then
  echo "The steady state did not hold: $before headers before, $after after, $(sidecars) unfinished saves."
fi

echo
echo "To the first frame, first start over 1,000 scripts without headers:"
first=$work/first
"$here/interleaved.py" --runs "$rounds" --warmup 2 \
  --prepare velmora-first-start="rm -rf '$first' && cp -a '$fresh' '$first'" \
  minimal-window="$minimal" velmora-first-start="env XDG_DATA_HOME=$first $velmora --exit-after-first-frame"

echo
echo "Resident memory after $idle s, steady state (target at most 1.40):"
"$here/interleaved.py" --runs "$(( (rounds + 3) / 4 ))" --warmup 0 --resident-after "$idle" --target velmora=1.4 \
  minimal-window="$minimal --stay" velmora="$velmora"
