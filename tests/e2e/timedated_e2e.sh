#!/usr/bin/env bash
# The real program asks Debian's own systemd-timedated to set the clock when its own call is
# refused. timedated runs on a private system bus with the clock interception library proven
# loaded (its clock call is recorded, never performed), its NTP unit lists replaced in a mount
# namespace of its own.
#   - no NTP unit listed, program as root with its kernel call refused: a scheduled run (not
#     interactive) and Sync Now from the tray menu (interactive) each have timedated set the
#     clock to the page's time plus one second;
#   - `net` with its own call refused: timedated sets the clock for it through the same call;
#   - a unit listed (timedated cannot ask systemd about it and refuses), as root and as an
#     unprivileged user, and no unit listed for the unprivileged user (no right to set the
#     time): the Event Log line carries timedated's own refusal.
#
# usage: timedated_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2 out=$3
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "skip: needs root (mount namespace, timedated's own rights)"; exit $SKIP; }
need_tools dbus-daemon dbus-send dbus-monitor unshare setpriv Xvfb trayer xdotool xwininfo
[ -x "$timedated_bin" ] || { echo "skip: $timedated_bin is not installed"; exit $SKIP; }
[ -d /usr/lib/systemd/ntp-units.d ] || { echo "skip: no NTP unit list folder to replace"; exit $SKIP; }
getent passwd nobody >/dev/null || { echo "skip: no unprivileged user 'nobody'"; exit $SKIP; }
preload_works || fail "the clock interception library cannot be preloaded"
mkdir -p "$out"

start_private_bus
# Every message on the private bus, to see which answer timedated gave.
dbus-monitor --address "$bus_address" --monitor >"$work/bus-monitor.log" 2>&1 &
pids+=($!)
start_display
start_tray
need_port 8123 "the build-time base address"
start_timepage 8123

cp "$bin/tivanel" "$bin/net" "$work/"
mkdir -p "$work/units-none" "$work/units-listed"
echo chrony.service >"$work/units-listed/50-test.list"
: >"$work/timedated-clock.log"
records() { grep -c '^clock_settime' "$work/timedated-clock.log"; }
status_lines() { grep -o 'Current time at http://127.0.0.1:8123 is .*' "$stderr_log"; }
# page_plus_one LINE: the status line's page time (GMT+0; the program runs at UTC) plus 1 s.
page_plus_one() {
  local d t day month year
  read -r d t <<<"${1##* is }"
  IFS=/ read -r day month year <<<"$d"
  echo $(($(date -u -d "$year-$month-$day $t" +%s) + 1))
}

# --- success: no NTP unit listed; the program's own call refused --------------------------
start_timedated "$work/units-none"
stderr_log=$work/stderr-root
TIVANEL_CLOCK_REFUSE=1 system_bus=$bus_address QT_QPA_PLATFORM=xcb \
  intercepted "$work/tivanel" 2>"$stderr_log" &
app=$!
pids+=("$app")
proven_intercepted "$app" "$work/tivanel"
# The scheduled run a second after start, then Sync Now from the tray menu.
waitfor 30 bash -c "[ \$(grep -c '^clock_settime' '$work/timedated-clock.log') -ge 1 ]" ||
  fail "timedated set no clock for the scheduled run: $(grep -a 'Unable' "$stderr_log")"
waitfor 10 icon_in_tray || fail "no icon in the tray"
open_menu
xdotool key n
waitfor 30 bash -c "[ \$(grep -c '^clock_settime' '$work/timedated-clock.log') -ge 2 ]" ||
  fail "timedated set no clock for Sync Now: $(grep -a 'Unable' "$stderr_log")"
[ "$(status_lines | wc -l)" -eq 2 ] || fail "expected two runs: $(status_lines)"
[ "$(grep -c 'refused$' "$work/clock.log")" -eq 2 ] ||
  fail "the program's own clock calls were not refused twice: $(cat "$work/clock.log")"
grep -a 'Unable to set the clock' "$stderr_log" && fail "a run reported a refusal"
i=0
while read -r line; do
  i=$((i + 1))
  want=$(page_plus_one "$line")
  got=$(awk -v n="$i" '/^clock_settime/ && ++k == n {split($2, a, "."); print a[1]}' "$work/timedated-clock.log")
  # timedated applies the program's delta to its own reading of the clock a moment later.
  [ "$got" -ge "$want" ] && [ "$got" -le $((want + 1)) ] ||
    fail "run $i: timedated set $got, expected $want (page: ${line##* is })"
  echo "run $i: page ${line##* is }, timedated set $(date -u -d "@$got" '+%F %T')"
done < <(status_lines)
open_menu
xdotool key x
waitfor 10 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end after Exit"
wait "$app" || fail "exit code $? after Exit"

# --- net, through the same call (blocking, no event loop): its own kernel call refused ------
need_port 12123 "NTP, asked by net" udp
start_chronyd 12123
waitfor 10 chrony_answers 12123 || fail "chronyd did not answer: $(cat "$work/chrony/log")"
before=$(records)
stderr_log=$work/net.err
(TIVANEL_CLOCK_REFUSE=1 system_bus=$bus_address intercepted "$work/net" time '\\127.0.0.1' \
  /port:12123 /set /yes) >"$work/net.out" 2>"$stderr_log" </dev/null || fail "net failed (exit $?)"
[ "$(records)" -eq $((before + 1)) ] || fail "timedated set no clock for net"
tail -n 1 "$work/clock.log" | grep -q 'refused$' || fail "net's own clock call was not refused"
grep -q '^Current time at \\\\127.0.0.1 is ' "$work/net.out" || fail "net printed: $(cat "$work/net.out")"
echo "net: timedated set $(awk '/^clock_settime/{t=$2} END{print t}' "$work/timedated-clock.log")"
stop_timedated

# --- refusals: the Event Log line carries timedated's own message ------------------------
# refusal USER UNITS_DIR ERROR TEXT: timedated answers the scheduled run of a program started
# as USER with the D-Bus error ERROR, the run ends in a line "Unable to set the clock: ..."
# holding TEXT, timedated's own message, and timedated set nothing.
refusal() {
  local user=$1 units=$2 error=$3 text=$4 before line errors
  start_timedated "$units"
  before=$(records)
  errors=$(grep -c "error_name=$error" "$work/bus-monitor.log")
  stderr_log=$work/stderr-$user-$(basename "$units")
  if [ "$user" = root ]; then
    TIVANEL_CLOCK_REFUSE=1 system_bus=$bus_address QT_QPA_PLATFORM=offscreen \
      intercepted "$work/tivanel" 2>"$stderr_log" &
    app=$!
    pids+=("$app")
    proven_intercepted "$app" "$work/tivanel"
  else
    # Without the right to set the clock its kernel call fails by itself; prove it has none.
    setpriv --reuid="$user" --regid=nogroup --clear-groups --inh-caps=-all \
      env -u LD_PRELOAD DBUS_SYSTEM_BUS_ADDRESS="$bus_address" LC_ALL=en_GB.UTF-8 TZ=UTC \
      HOME="$work" QT_QPA_PLATFORM=offscreen \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
      "$work/tivanel" 2>"$stderr_log" &
    app=$!
    pids+=("$app")
    runs_tivanel() { [ "$(readlink "/proc/$app/exe" 2>/dev/null)" = "$work/tivanel" ]; }
    waitfor 10 runs_tivanel || fail "the program did not start as $user"
    if ! grep -q '^CapEff:[[:space:]]*0*$' "/proc/$app/status"; then
      kill -9 "$app"
      fail "the program as $user holds capabilities: $(grep ^Cap "/proc/$app/status")"
    fi
  fi
  waitfor 30 grep -aq 'Unable to set the clock: ' "$stderr_log" ||
    fail "$user, units from $(basename "$units"): no refusal line; $(tail -n 5 "$stderr_log")"
  line=$(grep -ao 'Unable to set the clock: .*' "$stderr_log" | head -n 1)
  grep -qF "$text" <<<"$line" || fail "$user, units from $(basename "$units"): \"$line\" lacks \"$text\""
  [ "$(records)" -eq "$before" ] || fail "timedated set the clock for a refused call"
  [ "$(grep -c "error_name=$error" "$work/bus-monitor.log")" -gt "$errors" ] ||
    fail "$user, units from $(basename "$units"): timedated did not answer $error"
  echo "$user, units from $(basename "$units"): $line"
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  stop_timedated
}
# timedated asks systemd about a listed unit; with none on this bus it refuses at once.
listed="Unable to set the clock: Permission denied; the time service refused: Failed to update context"
refusal root "$work/units-listed" System.Error.EHOSTUNREACH "$listed"
refusal nobody "$work/units-listed" System.Error.EHOSTUNREACH "$listed"
# An unprivileged caller and no polkit: timedated denies access, and the line says what helps.
refusal nobody "$work/units-none" org.freedesktop.DBus.Error.AccessDenied \
  "Unable to set the clock: Permission denied; the time service refused: Permission denied; a polkit rule for org.freedesktop.timedate1.set-time would allow it"

echo "PASS"
