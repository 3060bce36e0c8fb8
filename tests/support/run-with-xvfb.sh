#!/bin/sh
# Runs a command on a virtual display of its own.
#
#   run-with-xvfb.sh WIDTHxHEIGHT COMMAND [ARGUMENT...]
#
# The display number is drawn at random from a wide range and the server reports on a
# pipe once it accepts connections (-displayfd), so nothing waits a fixed time. Tests run
# side by side, and each C++ screen test starts and ends a server of its own: numbers
# handed out in order (xvfb-run -a, or -displayfd alone) are taken again right as the
# previous server on them is removing its socket, and the new server's clients then
# cannot connect. A number in use makes Xvfb exit at once, and another one is drawn.
# -noreset: an X server resets when its last client leaves, and refuses connections while
# it does; the accessibility bus launcher's short visit at a test's start would otherwise
# make the program under test fail to open the display.
set -eu
size=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/velmora-xvfb.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT INT TERM
mkfifo "$root/display"
number=""
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  wanted=$(( $(od -An -N2 -tu2 /dev/urandom) % 30000 + 1000 ))
  Xvfb ":$wanted" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$root/display" 2>"$root/log" &
  server=$!
  read -r number <"$root/display" || true
  [ -n "$number" ] && break
  wait "$server" 2>/dev/null || true
  server=""
done
if [ -z "$number" ]; then
  cat "$root/log" >&2
  echo "run-with-xvfb.sh: the virtual display did not start" >&2
  exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
