# shellcheck shell=bash disable=SC2154
# (SC2154: each test sets $intercept from its arguments.)
# Shared by the process-level tests (sourced): the fixtures of tests/support/, a work folder
# removed at exit, failing with the program's standard error, and running our programs with the
# clock intercepted.
SKIP=77
kits=$(dirname "${BASH_SOURCE[0]}")/../support
# shellcheck source=tests/support/network.sh
source "$kits/network.sh"
# shellcheck source=tests/support/display.sh
source "$kits/display.sh"
# shellcheck source=tests/support/servers.sh
source "$kits/servers.sh"
# shellcheck source=tests/support/bus.sh
source "$kits/bus.sh"
# shellcheck source=tests/support/preload.sh
source "$kits/preload.sh"
# The fixed ports these tests need are ours in a network namespace of their own.
in_private_network "$@"

work=$(mktemp -d)
chmod 0755 "$work" # servers that drop to their own user (chronyd) reach their state in it
cleanup() {
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE: report, show the program's standard error ($stderr_log) and stop.
fail() {
  echo "FAIL: $*"
  # What the screen showed, kept with the other screenshots.
  if [ -n "${DISPLAY:-}" ] && [ -n "${out:-}" ] && command -v import >/dev/null; then
    import -window root "$out/failed-$(basename "$0" .sh).png" 2>/dev/null &&
      echo "screen at the failure: $out/failed-$(basename "$0" .sh).png"
  fi
  echo "--- tivanel stderr:"
  cat "${stderr_log:-/dev/null}" 2>/dev/null
  exit 1
}

# need_tools TOOL...: each TOOL is a command here, or the test cannot run and is skipped with
# the reason.
need_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
  done
}

# need_port PORT WHAT [udp]: the test runs on this machine's own network (no namespace could be
# had) and PORT is taken: it cannot run, so it is skipped with the reason.
need_port() {
  if [ "${3:-tcp}" = udp ]; then udp_port_free "$1" && return 0; else port_free "$1" && return 0; fi
  echo "skip: port $1 ($2) is taken and no private network namespace can be made here"
  exit $SKIP
}

# intercepted CMD... &: runs CMD with every clock-setting call recorded in $work/clock.log and
# never performed, and no system bus to reach the time service through (unless the caller
# set `system_bus`), under the locale `test_locale` (default en_GB.UTF-8). Start it in the
# background: it takes the place of the subshell, so that $! is the program itself. Then
# prove the library is in it with `proven_intercepted $!`.
intercepted() {
  exec env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$work/clock.log" \
    DBUS_SYSTEM_BUS_ADDRESS="${system_bus:-unix:path=/nonexistent/bus}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
    LC_ALL="${test_locale:-en_GB.UTF-8}" TZ=UTC "$@"
}

# The interception library can be preloaded here at all (a library the loader cannot preload
# is skipped with only a warning, and the program would then reach the real clock).
preload_works() {
  local said
  said=$(LD_PRELOAD="$intercept" /bin/true 2>&1) || return 1
  [ -z "$said" ]
}

# proven_intercepted PID PROGRAM: once process PID runs PROGRAM (it may still be the shell
# that starts it), the interception library must be mapped into it; otherwise the process is
# killed at once and the test fails. Call it right after the start, before the program can
# have reached a clock call (its first sync run comes a second after start at the earliest).
proven_intercepted() {
  proven_preloaded "$1" "$(readlink -f "$2")" "$(readlink -f "$intercept")"
}

# The program's icon is embedded in the tray host ($tray): a child window of its panel, larger
# than the 1 x 1 placeholder the panel always has.
tray_slot() { xwininfo -children -id "$tray" | awk '/^ +0x[0-9a-f]+ / && $0 !~ / 1x1[+-]/{print $1; exit}'; }
icon_in_tray() { [ -n "$(tray_slot)" ]; }

gone() { ! kill -0 "$1" 2>/dev/null; }
# ended PID SECONDS: waits at most SECONDS for the program to end; sets `code` to its exit code.
ended() {
  waitfor "$2" gone "$1" || return 1
  wait "$1"
  code=$?
}
# ends_cleanly PID WHAT: the program ends within 10 s with code 0 and its icon leaves the tray.
ends_cleanly() {
  ended "$1" 10 || fail "$2: the program did not end"
  [ "$code" -eq 0 ] || fail "$2: exit code $code"
  waitfor 5 no_tray_icons || fail "$2: the icon stayed in the tray"
}

# The tray menu: a mapped window of ours named after the program, at least 100 pixels high
# (the tray icon's window has the same name). Menus are override-redirect windows, which
# `xdotool search --onlyvisible` does not report.
menu_is_open() {
  local w info
  for w in $(xdotool search --class tivanel); do
    info=$(xwininfo -id "$w")
    grep -q '"Tivanel"$' <<<"$(head -n 2 <<<"$info")" || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    [ "$(awk '/Height:/{print $2}' <<<"$info")" -ge 100 ] && return 0
  done
  return 1
}
# open_menu: a right click on the tray icon opens the menu at the pointer.
open_menu() {
  local icon tx ty
  icon=$(tray_slot)
  [ -n "$icon" ] || fail "cannot find the icon's window in the tray"
  read -r tx ty <<<"$(xwininfo -id "$icon" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x + int(w / 2), y + int(h / 2)}')"
  # Right after a window of ours appears or closes, the first click on the tray can be spent
  # on the pointer hand-over (there is no window manager to pass focus); click again, as a
  # person would.
  for _ in 1 2 3; do
    xdotool mousemove "$tx" "$ty" click 3
    waitfor 3 menu_is_open && return 0
  done
  fail "the tray menu did not open after three clicks"
}

# start_timedated UNITS_DIR: Debian's own systemd-timedated on the private bus
# ($bus_address, see start_private_bus), in a mount namespace of its own where its NTP unit
# lists are those in UNITS_DIR (any other list folder is hidden behind an empty one), with the
# clock interception library preloaded: its clock calls are recorded in
# $work/timedated-clock.log and never performed. The library is proven loaded before the
# service takes its name, so nothing can call it before. Sets `timedated`.
timedated_bin=/lib/systemd/systemd-timedated
start_timedated() {
  mkdir -p "$work/no-units"
  unshare --mount --propagation private -- bash -c '
    units=$1 empty=$2; shift 2
    mount --bind "$units" /usr/lib/systemd/ntp-units.d || exit 1
    for d in /etc/systemd/ntp-units.d /run/systemd/ntp-units.d /usr/local/lib/systemd/ntp-units.d; do
      [ -d "$d" ] && { mount --bind "$empty" "$d" || exit 1; }
    done
    exec "$@"' bash "$1" "$work/no-units" \
    env -u TIVANEL_CLOCK_REFUSE LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$work/timedated-clock.log" \
    DBUS_SYSTEM_BUS_ADDRESS="$bus_address" "$timedated_bin" 2>>"$work/timedated.log" &
  timedated=$!
  pids+=("$timedated")
  proven_intercepted "$timedated" "$timedated_bin"
  waitfor 10 bus_has org.freedesktop.timedate1 ||
    fail "timedated did not take its name on the private bus: $(tail -n 5 "$work/timedated.log")"
}
stop_timedated() {
  kill "$timedated" 2>/dev/null
  wait "$timedated" 2>/dev/null
  waitfor 10 bus_lacks org.freedesktop.timedate1 || fail "timedated did not leave the bus"
}
