#!/usr/bin/env bash
# The delivery agent between fire dates: with 10,000 pending requests (the next one
# hours away) it must use no CPU (no polling) and stay under 30 MB resident. Runs the
# agent on a private session bus with python3-dbusmock's notification server, lets it
# settle, then measures CPU time and resident memory over an idle window.
# Usage: bench/notification_agent/idle.sh [BUILD_DIR] [IDLE_SECONDS] [agent|app]
#   agent (the default): the standalone velmora-notification-agent;
#   app: the resident app, `velmora --background`, as it runs from the autostart entry:
#   in a session with a display (a virtual one of its own), which it must not open.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
idle=${2:-10}
which=${3:-agent}
# The resident reads the store after it holds the agent's name: it settles longer.
case $which in
  agent) program="\"$build/bin/velmora-notification-agent\"" settle=2 ;;
  app) program="\"$here/tests/support/run-with-xvfb.sh\" 1280x1024 \"$build/bin/velmora\" --background" settle=6 ;;
  *) echo "usage: $0 [BUILD_DIR] [IDLE_SECONDS] [agent|app]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
cat > "$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:tmpdir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF

"$build/bin/bench_notification_store" --fill-only "$XDG_DATA_HOME/velmora/Library/UserNotifications.json"

dbus-run-session --config-file="$work/bus.conf" -- bash -c '
  /usr/bin/python3 -m dbusmock --template notification_daemon >/dev/null 2>&1 &
  gdbus wait --session --timeout 10 org.freedesktop.Notifications
  '"$program"' &
  # The process that delivers holds the agent bus name; measure that one.
  gdbus wait --session --timeout 30 app.velmora.Velmora.NotificationAgent
  agent=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID app.velmora.Velmora.NotificationAgent |
          sed -E "s/.*uint32 ([0-9]+).*/\1/")
  sleep '"$settle"'
  ticks() { awk "{print \$14 + \$15}" /proc/$agent/stat; }
  before=$(ticks)
  sleep '"$idle"'
  after=$(ticks)
  rss=$(awk "/VmRSS/ {print \$2}" /proc/$agent/status)
  echo "Measured: $(tr "\0" " " < /proc/$agent/cmdline)"
  kill $agent
  echo "CPU ticks while idle for '"$idle"' s: $((after - before)) (target 0)"
  echo "Resident memory: $((rss / 1024)) MB (target under 30 MB)"
'
