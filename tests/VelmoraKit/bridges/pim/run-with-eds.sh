#!/bin/sh
# Runs a test program in a private session bus of its own, in fresh folders, with
# the time zone and locale the tests expect.
#
#   run-with-eds.sh eds|eds-display|none PROGRAM [ARGUMENT...]
#
# "eds": the bus can start Evolution Data Server (and nothing else) by activation,
# so the product's own bus check starts it, and starts it again after it died.
# "eds-display": the same for programs with windows: the display is kept and the
# accessibility bus can be started too, for tests that drive windows as a screen
# reader does.
# "none": the bus starts nothing, as on a desktop without the service.
#
# The services take HOME and XDG_* from the bus's environment, not from the test, so
# the fresh folders are set on dbus-run-session itself: never a developer's real
# calendars.
set -eu
mode=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/velmora-pim.XXXXXX")
cleanup() { rm -rf "$root"; }
trap cleanup EXIT INT TERM
mkdir -p "$root/home" "$root/runtime" "$root/config" "$root/data" "$root/cache" "$root/services"
chmod 700 "$root/runtime"
servicedir=""
keep=""
if [ "$mode" = eds ] || [ "$mode" = eds-display ]; then
  for name in Sources5 Calendar8 AddressBook10; do
    cp "/usr/share/dbus-1/services/org.gnome.evolution.dataserver.$name.service" "$root/services/"
  done
  servicedir="<servicedir>$root/services</servicedir>"
fi
if [ "$mode" = eds-display ]; then
  cp /usr/share/dbus-1/services/org.a11y.Bus.service "$root/services/"
  keep=${DISPLAY:+DISPLAY=$DISPLAY}
fi
cat > "$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$root</listen>
  <auth>EXTERNAL</auth>
  $servicedir
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u GNOME_KEYRING_CONTROL \
  HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_HOME="$root/config" \
  XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" TZ=America/New_York LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  $keep dbus-run-session --config-file="$root/bus.conf" -- timeout 300 "$@"
