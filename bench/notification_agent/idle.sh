#!/usr/bin/env bash
# The delivery agent between fire dates: with 10,000 pending requests (the next one an
# hour away) it must use no CPU (no polling) and stay under 30 MB resident. Runs the
# agent on a private session bus with python3-dbusmock's notification server, lets it
# settle, then measures CPU time and resident memory over an idle window.
# Usage: bench/notification_agent/idle.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
idle=${2:-10}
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
  "'"$build"'/bin/velmora-notification-agent" &
  agent=$!
  sleep 2
  ticks() { awk "{print \$14 + \$15}" /proc/$agent/stat; }
  before=$(ticks)
  sleep '"$idle"'
  after=$(ticks)
  rss=$(awk "/VmRSS/ {print \$2}" /proc/$agent/status)
  kill $agent
  echo "CPU ticks while idle for '"$idle"' s: $((after - before)) (target 0)"
  echo "Resident memory: $((rss / 1024)) MB (target under 30 MB)"
'
