# shellcheck shell=bash disable=SC2154
# (SC2154: $work comes from the sourcing script.)
# D-Bus fixtures of the process-level tests (sourced): a private bus of their own and who owns
# a name on it. Builds on scripts/lib.sh (the process list).

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# start_private_bus: a D-Bus daemon of its own with a config of its own (no service folders,
# every user may connect, own names and call anything), listening on a socket in $work/bus.
# Sets `bus_address` and `bus_pid`; exports nothing.
start_private_bus() {
  local dir=$work/bus fd
  mkdir -p "$dir"
  chmod 0755 "$dir"
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$dir/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  exec {fd}< <(exec dbus-daemon --nofork --nopidfile --config-file="$dir/bus.conf" \
    --print-address=1 2>>"$work/bus.log")
  bus_pid=$!
  pids+=("$bus_pid")
  read -r -t 10 -u "$fd" bus_address || fail "dbus-daemon did not start: $(cat "$work/bus.log")"
  exec {fd}<&-
}
# bus_has NAME: someone owns NAME on the private bus.
bus_has() {
  dbus-send --bus="$bus_address" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
bus_lacks() { ! bus_has "$1"; }
