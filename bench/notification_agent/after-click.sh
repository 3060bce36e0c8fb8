#!/usr/bin/env bash
# The resident (`velmora --background`) before and after a click on a notification ran a
# script there: once the run has ended, what it used is given back, so the resident
# returns under 30 MB while it waits for the next fire date. Runs the resident on a
# private session bus with python3-dbusmock's notification server, in a virtual display
# as the autostart entry does, has a script schedule a notification with a run link,
# clicks it through the server and reads the resident's memory after the linked script
# has run and the resident has settled.
# Usage: bench/notification_agent/after-click.sh [BUILD_DIR] [SETTLE_SECONDS] [ROWS] [display|headless]
#   ROWS: how many records the linked script builds (200000, some 100 MB of the engine's
#   heap; 0 for a script that only writes its file).
#   display (the default) runs the resident in a virtual display, which starts the web
#   engine before the run; headless runs it with no display.
# It also prints the resident's anonymous and file-backed memory and the mappings that
# hold the most of it, to tell the run's heap from the code pages it touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
settle=${2:-5}
rows=${3:-200000}
mode=${4:-display}
case $mode in
  display) launch="\"$here/tests/support/run-with-xvfb.sh\" 1280x1024" ;;
  headless) launch="" ;;
  *) echo "usage: $0 [BUILD_DIR] [SETTLE_SECONDS] [ROWS] [display|headless]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_DATA_HOME/velmora/Documents" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
cat > "$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:tmpdir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF

# The linked script: some work that leaves a few megabytes of garbage, then a file to
# tell the run has ended.
cat > "$XDG_DATA_HOME/velmora/Documents/Report.js" <<JS
let rows = []
for (let i = 0; i < $rows; i++) rows.push({ index: i, text: "row " + i, values: [i, i * 2, i * 3] })
let text = JSON.stringify(rows)
FileManager.local().writeString(args.queryParameters.out, String(text.length))
JS
cat > "$work/schedule.js" <<JS
let n = new Notification(); n.identifier = "report"; n.title = "Report"
n.openURL = "velmora:///run/Report?out=" + encodeURIComponent("$work/ran.txt")
await n.schedule()
JS

export WORK=$work BUILD=$build SETTLE=$settle HERE=$here
dbus-run-session --config-file="$work/bus.conf" -- bash -c '
  set -euo pipefail
  /usr/bin/python3 -m dbusmock --template notification_daemon -l "$WORK/notifications.log" >/dev/null 2>&1 &
  server=$!
  gdbus wait --session --timeout 10 org.freedesktop.Notifications
  '"$launch"' "$BUILD/bin/velmora" --background &
  gdbus wait --session --timeout 30 app.velmora.Velmora.NotificationAgent
  resident=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.GetConnectionUnixProcessID app.velmora.Velmora.NotificationAgent |
             sed -E "s/.*uint32 ([0-9]+).*/\1/")
  rss() { echo $(( $(awk "/VmRSS/ {print \$2}" /proc/$resident/status) / 1024 )); }
  "$BUILD/bin/velmora-run-script" "$WORK/schedule.js" >/dev/null
  for i in $(seq 100); do grep -q " Notify " "$WORK/notifications.log" 2>/dev/null && break; sleep 0.1; done
  sleep "$SETTLE"
  before=$(rss)
  # The server numbers what it shows from 1: the click is on the first notification.
  gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us \
    "[<uint32 1>, <\"default\">]" >/dev/null
  for i in $(seq 300); do [ -s "$WORK/ran.txt" ] && break; sleep 0.1; done
  [ -s "$WORK/ran.txt" ] || { echo "the linked script did not run" >&2; exit 1; }
  sleep "$SETTLE"
  after=$(rss)
  echo "Measured: $(tr "\0" " " < /proc/$resident/cmdline)"
  echo "Resident memory before the click: $before MB"
  echo "Resident memory after the clicked run: $after MB (target under 30 MB)"
  grep -E "^(RssAnon|RssFile)" /proc/$resident/status
  awk "/^[0-9a-f]+-/ {name=\$6} /^Rss:/ {r[name]+=\$2} END {for (n in r) if (r[n] > 1500) print r[n] \" kB \" n}" \
    /proc/$resident/smaps | sort -rn | head -5
  kill $resident
  kill $server
'
