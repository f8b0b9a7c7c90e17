#!/usr/bin/env bash
# The clock routine's call to the time service, against a real dbus-daemon on a private socket
# with a scripted service in place of timedated (it answers, refuses, answers late or never,
# leaves, or refuses in 70,000 bytes; it never touches a clock). The program's own kernel call
# is refused by the clock interception library, which also records it and never performs it.
# Each row runs the clock probe with the event loop turning (the program) or blocking (`net`),
# some while another user floods every new connection with 70 KB signals, one as root of a user
# namespace of its own (uid 0 inside, nobody outside).
#
# usage: time_service_e2e.sh CLOCK_PROBE INTERCEPT_LIB
set -uo pipefail
probe=$1 intercept=$2
SKIP=77
# shellcheck source=tests/support/bus.sh
source "$(dirname "$0")/../support/bus.sh"
# shellcheck source=tests/support/servers.sh
source "$(dirname "$0")/../support/servers.sh"
peer=$(dirname "$0")/scripted_bus_peer.py
# Debian's own interpreter, where Debian's python3-gi is (not another one first on PATH).
python=/usr/bin/python3

work=$(mktemp -d)
chmod 0755 "$work"
trap 'stop_all; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || { echo "skip: needs root (runs peers and the probe as nobody)"; exit $SKIP; }
for tool in dbus-daemon dbus-send $python setpriv unshare; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
done
$python -c 'from gi.repository import Gio' 2>/dev/null || { echo "skip: python3-gi is not installed"; exit $SKIP; }
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all)
"${as_nobody[@]}" unshare --map-root-user true 2>/dev/null ||
  { echo "skip: no user namespaces for an unprivileged user here"; exit $SKIP; }
# The probe must be reachable by nobody for the user-namespace row.
"${as_nobody[@]}" test -x "$probe" || { echo "skip: nobody cannot run $probe"; exit $SKIP; }

start_private_bus
# start_peer LOG ARGS...: starts a scripted peer, its standard error in LOG, and waits for its
# "ready" (its name is taken, its subscription stands, its socket listens). Sets `peer_pid`.
start_peer() {
  local log=$1 fd
  shift
  exec {fd}< <(exec "$@" 2>>"$log")
  peer_pid=$!
  pids+=("$peer_pid")
  local line=""
  read -r -t 10 -u "$fd" line
  exec {fd}<&-
  [ "$line" = ready ] || fail "a scripted peer did not start: $* $(cat "$log")"
}
stop_peer() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# 15 June 2030 12:34:56.789 in Berlin (summer time, UTC+2).
target=1907750096789
clock_log=$work/clock.log calls=$work/calls.log
: >"$clock_log" && chmod 0666 "$clock_log"

# probe_run [--as-namespace-root] PROBE_ARGS...: runs the probe with the kernel's clock call
# refused; sets `out` (its standard output) and `err`.
probe_run() {
  local prefix=()
  if [ "${1:-}" = --as-namespace-root ]; then
    prefix=("${as_nobody[@]}" unshare --map-root-user)
    shift
  fi
  out=$(timeout 60 "${prefix[@]}" env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$clock_log" \
    TIVANEL_CLOCK_REFUSE=1 DBUS_SYSTEM_BUS_ADDRESS="${address:-$bus_address}" TZ=Europe/Berlin \
    CLOCK_PROBE_TIMEOUT_MS="${timeout_ms:-10000}" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
    "$probe" "$@" 2030 6 15 12 34 56 789 2>"$work/probe.err")
  local code=$?
  err=$(cat "$work/probe.err")
  [ $code -ne 124 ] || fail "the probe did not end within 60 s: $*"
}

self="; cap_sys_time on the program lets it set the clock itself"
polkit="; a polkit rule for org.freedesktop.timedate1.set-time would allow it"
late="; the change may still be applied"
# name | service mode | probe options | flood | bound (ms) | what the probe prints
rows=(
  "accepted|accept||no|10000|ok"
  "accepted, asked interactively|accept|--interactive|no|10000|ok"
  "accepted, blocking|accept|--blocking|no|10000|ok"
  "refused|refuse||no|10000|refused: Permission denied; the time service refused: Permission denied by the scripted service$polkit"
  "refused, blocking|refuse|--blocking|no|10000|refused: Permission denied; the time service refused: Permission denied by the scripted service$polkit"
  "answers late|late||no|10000|ok"
  "never answers|never||no|1500|refused: Permission denied; the time service did not answer within 1.5 s$late"
  "never answers, blocking|never|--blocking|no|1500|refused: Permission denied; the time service did not answer within 1.5 s$late"
  "leaves the bus|disconnect||no|10000|refused: Permission denied; the time service did not answer (Message recipient disconnected from message bus without replying)"
  "a 70 KB refusal|bigerror||no|10000|refused: Permission denied; the time service refused: $(printf 'x%.0s' $(seq 70000))"
  "a 70 KB refusal, blocking|bigerror|--blocking|no|10000|refused: Permission denied; the time service refused: $(printf 'x%.0s' $(seq 70000))"
  "70 KB signals from another user|late||yes|10000|ok"
  "70 KB signals from another user, blocking|late|--blocking|yes|10000|ok"
  "root of a user namespace|accept|--as-namespace-root|no|10000|ok"
  "no time service on the bus|-||no|10000|refused: Permission denied; the time service is not running$self"
  # No daemon: a peer of the test's own plays the bus.
  "a bus that never finishes authenticating|raw:silent||no|1500|refused: Permission denied; no system bus (the bus did not answer within 1.5 s)$self"
  "a bus that never finishes authenticating, blocking|raw:silent|--blocking|no|1500|refused: Permission denied; no system bus (the bus did not answer within 1.5 s)$self"
  "a bus that refuses the program|raw:reject||no|10000|refused: Permission denied; no system bus (the bus refused this program)$self"
  "a header field the protocol does not define|raw:oddfield||no|10000|refused: Permission denied; the time service refused: Refused by the scripted bus"
  "bytes that are not a message|raw:nonsense||no|10000|refused: Permission denied; no system bus (the bus sent something that is not D-Bus)$self"
)
failed=0
# report NAME: ok, or the case's problems (the array `problems`) with the probe's stderr.
report() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $1"
  else
    failed=1
    echo "FAIL: $1: ${problems[*]}"
    echo "  probe stderr: ${err:0:500}"
  fi
}
for row in "${rows[@]}"; do
  IFS='|' read -r name mode options flood timeout_ms want <<<"$row"
  service_pid="" flood_pid=""
  : >"$calls"
  address=""
  if [ "${mode#raw:}" != "$mode" ]; then
    address=unix:path=$work/raw-${mode#raw:}
    rm -f "$work/raw-${mode#raw:}"
    start_peer "$work/peer.log" $python "$peer" "$work/raw-${mode#raw:}" raw "${mode#raw:}"
    service_pid=$peer_pid
  elif [ "$mode" != - ]; then
    start_peer "$work/peer.log" $python "$peer" "$bus_address" service "$mode" "$calls"
    service_pid=$peer_pid
  fi
  if [ "$flood" = yes ]; then
    start_peer "$work/flood.log" "${as_nobody[@]}" $python "$peer" "$bus_address" flood 20
    flood_pid=$peer_pid
  fi
  before=$(wc -l <"$clock_log")
  run=()
  case $options in
    --as-namespace-root) run=(--as-namespace-root) ;;
    ?*) run=("$options") ;;
  esac
  probe_run "${run[@]}"
  if [ -n "$flood_pid" ]; then
    stop_peer "$flood_pid"
    # The flood reached the probe's connection (the service's came before the flooder).
    grep -q "^sent [1-9][0-9]* signals to " "$work/flood.log" ||
      fail "$name: no signals were sent: $(cat "$work/flood.log")"
    : >"$work/flood.log"
  fi
  [ -n "$service_pid" ] && stop_peer "$service_pid"

  problems=()
  [ "$out" = "$want" ] || problems+=("printed \"${out:0:300}\", expected \"${want:0:300}\"")
  # The probe's own kernel call was made and refused once.
  [ "$(($(wc -l <"$clock_log") - before))" -eq 1 ] && tail -n 1 "$clock_log" | grep -q 'refused$' ||
    problems+=("the kernel call was not refused once: $(tail -n 2 "$clock_log")")
  if [ "$want" = ok ] || [ "$mode" = refuse ]; then
    # One call, relative, asking interactively only when told to, the flag agreeing.
    interactive=0
    [ "$options" = --interactive ] && interactive=1
    read -r member usec relative asked flag <"$calls"
    if [ "$(wc -l <"$calls")" -ne 1 ] || [ "$member" != SetTime ] || [ "$relative" != 1 ] ||
      [ "$asked" != "$interactive" ] || [ "$flag" != "flag=$interactive" ]; then
      problems+=("the service saw: $(cat "$calls")")
    else
      # The delta leads from now to the target (allowing for the time the call took).
      now_ms=$(($(date +%s%N) / 1000000))
      delta_ms=$((usec / 1000))
      # now + delta - target is the time since the call: not below zero, within the bound.
      since=$((now_ms + delta_ms - target))
      [ "$since" -ge -100 ] && [ "$since" -le 15000 ] ||
        problems+=("a delta of $usec us does not lead to the target")
    fi
  fi
  # While the program waits its loop keeps turning (a turn every 20 ms; the wait is 1.5 s).
  if [ "$mode" = never ] && [ -z "$options" ]; then
    turns=$(sed -n 's/^loop turns: //p' <<<"$err")
    [ "${turns:-0}" -gt 20 ] || problems+=("the event loop turned ${turns:-0} times while waiting")
  fi
  report "$name"
done

# One change at a time. The service answers 2 s after a bound of 1 s: the change is told as a
# time-out that may still apply, a second change at once is refused without reaching the
# service (nor the kernel), and the late answer is still read and told.
: >"$calls"
start_peer "$work/peer.log" $python "$peer" "$bus_address" service late "$calls"
service_pid=$peer_pid
address="" timeout_ms=1000
before=$(wc -l <"$clock_log")
probe_run --twice
stop_peer "$service_pid"
want="refused: Permission denied; the time service did not answer within 1 s$late
refused: the time service is still answering an earlier request"
problems=()
[ "$(head -n 2 <<<"$out")" = "$want" ] || problems+=("printed \"$out\"")
sed -n 3p <<<"$out" | grep -Eqx 'late: the time service applied the change after [0-9]+ s' ||
  problems+=("the late answer was not told: \"$out\"")
[ "$(wc -l <"$calls")" -eq 1 ] || problems+=("the service saw: $(cat "$calls")")
[ "$(($(wc -l <"$clock_log") - before))" -eq 1 ] ||
  problems+=("the kernel was asked again: $(tail -n 2 "$clock_log")")
report "an answer after the bound"
[ $failed -eq 0 ] || exit 1
echo PASS
