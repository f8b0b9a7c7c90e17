#!/usr/bin/env bash
# End-to-end test of a local-server sync: the real program (offscreen) runs `net time` through
# /bin/sh against chronyd -x on loopback port 123. Two clock sets are recorded by the
# interception library, never performed: the server's time by `net`, then the clock as read
# back plus one second by the program.
#
# usage: local_server_e2e.sh BIN_DIR INTERCEPT_LIB
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/app/stderr

command -v chronyd >/dev/null || [ -x /usr/sbin/chronyd ] ||
  { echo "skip: chronyd is not installed"; exit $SKIP; }

# chronyd serving its own clock on the port `net` asks; -x: it never touches this clock.
need_port 123 "NTP, asked by net" udp
mkdir -p "$work/app"
start_chronyd 123
waitfor 10 chrony_answers 123 || { cat "$work/chrony/log"; fail "chronyd did not answer on 127.0.0.1:123"; }

# The program with its `net`, set to the local server; the first tick starts a run.
cp "$bin/tivanel" "$bin/net" "$work/app/"
printf '[Tivanel 1.00]\r\nAtomic=0\r\nServer=127.0.0.1\r\n' >"$work/app/Tivanel.ini"
QT_QPA_PLATFORM=offscreen intercepted "$work/app/tivanel" 2>"$work/app/stderr" &
app=$!
pids+=("$app")

sets() { grep -c '^clock_settime' "$work/clock.log" 2>/dev/null || true; }
for _ in $(seq 200); do
  [ "$(sets)" -ge 2 ] 2>/dev/null && break
  sleep 0.1
done
# (the log on standard error escapes the backslashes of the server name)
grep -q 'Current time at \\*127.0.0.1 is ' "$work/app/stderr" || fail "no status line from net"
[ "$(sets)" -eq 2 ] || { cat "$work/clock.log"; fail "expected two clock sets"; }
first=$(awk '/^clock_settime/{split($2, a, "."); print a[1]; exit}' "$work/clock.log")
second=$(awk '/^clock_settime/{n++; if (n == 2) {split($2, a, "."); print a[1], a[2]}}' "$work/clock.log")
read -r secs nsecs <<<"$second"
now=$(date +%s)
# The server is this machine's clock: both sets land near now, the second one second later
# than the clock read back (whole seconds, 0 ms).
[ $((first - now)) -le 2 ] && [ $((now - first)) -le 5 ] || fail "net set $first, now is $now"
[ $((secs - now)) -le 3 ] && [ $((now - secs)) -le 5 ] || fail "second set $secs, now is $now"
[ "$nsecs" = 000000000 ] || fail "the program's clock set has $nsecs ns, expected 0"
echo "clock sets: $(grep '^clock_settime' "$work/clock.log" | tr '\n' ' ')"
echo PASS
