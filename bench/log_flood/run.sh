#!/bin/sh
# bench/log_flood/run.sh [BUILD_DIR] [LINES] [ROUNDS] [loop|batches]: a script that logs LINES lines (100,000
# unless given) in the app and headless, interleaved, in a virtual display and a private
# session bus; run.py says what it measures and prints.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
  /usr/bin/python3 "$here/run.py" "$build" "${2:-100000}" "${3:-5}" "${4:-loop}"
