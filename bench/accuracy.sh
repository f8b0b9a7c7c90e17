#!/usr/bin/env bash
# How close to its reference the clock is after a sync: the time each program hands to the
# clock call against the real clock at the instant of that call, both recorded by the
# test-only interception library (the call itself is never performed). Prints two tables
# (Markdown). Run by scripts/bench (`scripts/bench accuracy` alone), in a network namespace of
# its own: the servers listen on loopback there, NTP's port 123 included.
#   bench/accuracy.sh BIN_FOLDER INTERCEPT_LIBRARY
# Environment: BENCH_PORT (the time page's port, the one the program was built to read),
# BENCH_LOCAL_RUNS (51), BENCH_WEB_RUNS (60).
#
# Local server: chronyd -x serves this machine's clock on 127.0.0.1:123, so the server's time
# at any instant is the real clock's; each round sets the clock once by `net time \\127.0.0.1
# /set /yes` (what the program runs), once by ntpdig -S and once by a one-shot `chronyd -q`
# pointed at the same server. Web source: the program's first run at start against the time
# page, from tivanel-timepage and from nginx's SSI (deploy/nginx), each from a fresh start at
# a random moment within the second.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$1 intercept=$2
port=${BENCH_PORT:-18123}
local_runs=${BENCH_LOCAL_RUNS:-51} web_runs=${BENCH_WEB_RUNS:-60}
fail() { echo "bench: $*" >&2; exit 1; }
note() { echo "bench: $*" >&2; }
# shellcheck source=tests/support/network.sh
. "$top/tests/support/network.sh"
in_private_network "$@"
[ "$private_net" = yes ] || fail "the accuracy rows need a network namespace of their own (unshare)"
work=$(mktemp -d)
chmod 0755 "$work" # chronyd drops to its own user and keeps its state in it
# shellcheck source=bench/lib.sh
. "$top/bench/lib.sh"
# shellcheck source=tests/support/preload.sh
. "$top/tests/support/preload.sh"
trap cleanup EXIT
export TIVANEL_CLOCK_INSTANT=1 DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus

# errors_us LOG PATTERN: for each line of LOG that starts with PATTERN, the time handed over
# less the instant of the call, in microseconds (whole seconds and fractions apart: a double
# cannot hold nanoseconds beside 1.8e9 seconds).
errors_us() {
  awk -v p="$2" '$1 == p && $3 == "at" {
    split($2, h, "."); split($4, a, ".")
    hf = h[2]; while (length(hf) < 9) hf = hf "0"
    printf "%.3f\n", (h[1] - a[1]) * 1e6 + (hf - a[2]) / 1e3 }' "$1"
}
# quantile Q: the Q-th quantile (nearest rank) of numbers on standard input.
quantile() { sort -g | awk -v q="$1" '{v[NR] = $1} END{r = int(q * NR); if (r < q * NR) r++; if (r < 1) r = 1; print v[r]}'; }
# row NAME ERRORS: a table row of the errors (one a line): sets, median, median and p99 of the
# size of the error, least and most.
row() {
  local e=$2 size
  size=$(sed 's/^-//' <<<"$e")
  echo "| $1 | $(grep -c . <<<"$e") | $(quantile 0.5 <<<"$e") | $(quantile 0.5 <<<"$size") | $(quantile 0.99 <<<"$size") | $(quantile 0 <<<"$e") | $(quantile 1 <<<"$e") |"
}

# --- local server --------------------------------------------------------------------------
note "accuracy: $local_runs sets each by net, ntpdig and chronyd -q against chronyd -x"
command -v ntpdig >/dev/null || fail "ntpdig is not installed (package sntp)"
chronyd=$(command -v chronyd || echo /usr/sbin/chronyd)
start_chronyd 123
waitfor 10 chrony_answers 123 || fail "chronyd did not answer on port 123"
server=$chronyd_pid
# The one-shot client: no port of its own, no command socket, polls every 1/64 s so that its
# usual burst of samples takes a fraction of a second; the samples and their filtering are
# chronyd's own.
mkdir -p "$work/oneshot"
cat >"$work/oneshot/chrony.conf" <<CONF
server 127.0.0.1 port 123 iburst minpoll -6 maxpoll -6
port 0
cmdport 0
pidfile $work/oneshot/chronyd.pid
CONF
calls() { grep -c "^$2 " "$1" 2>/dev/null || true; }
# chronyd -q steps the clock with settimeofday. It runs as root of a user namespace of its
# own, where the kernel refuses to set the machine's clock even if a call slipped past the
# interception, and the server holds its answers until the interception is proven to be in
# the client: without an answer it cannot step.
oneshot() {
  local before pid
  before=$(calls "$work/chronyd.log" settimeofday)
  kill -STOP "$server"
  unshare --user --map-root-user env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$work/chronyd.log" \
    "$chronyd" -q -t 20 -u root -f "$work/oneshot/chrony.conf" >>"$work/oneshot/log" 2>&1 &
  pid=$!
  proven_preloaded "$pid" "$(readlink -f "$chronyd")" "$intercept"
  kill -CONT "$server"
  wait "$pid" || fail "chronyd -q failed: $(tail -n 3 "$work/oneshot/log")"
  [ "$(calls "$work/chronyd.log" settimeofday)" -eq $((before + 1)) ] ||
    fail "chronyd -q did not step the clock through the interception: $(tail -n 3 "$work/oneshot/log")"
}
for _ in $(seq "$local_runs"); do
  env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$work/net.log" \
    timeout 20 "$bin/net" time '\\127.0.0.1' /set /yes >/dev/null || fail "net time failed"
  env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$work/ntpdig.log" \
    timeout 20 ntpdig -S -t 2 127.0.0.1 >/dev/null || fail "ntpdig failed"
  oneshot
done
stop "$server"
load_local=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "Clock set from a local time server (chronyd -x on 127.0.0.1:123, serving this machine's"
echo "clock): the time handed to the clock call less the server's time at that instant, in µs,"
echo "$local_runs sets each, interleaved (load average $load_local at the end; $(nproc) processors):"
echo
echo "| program | sets | median error | median of \|error\| | p99 of \|error\| | least | most |"
echo "|---|---:|---:|---:|---:|---:|---:|"
row '`net time \\127.0.0.1 /set /yes` (clock_settime)' "$(errors_us "$work/net.log" clock_settime)"
row '`ntpdig -S` (clock_settime)' "$(errors_us "$work/ntpdig.log" clock_settime)"
row '`chronyd -q` (settimeofday, whole µs)' "$(errors_us "$work/chronyd.log" settimeofday)"

# --- web source ----------------------------------------------------------------------------
# A fresh start for each set, at a random moment within the second: one process with a run
# every second would read the page at nearly the same fraction of a second every time.
start_display
start_tray
web_errors() { # NAME: prints the error in ms of each of $web_runs first runs
  local i dir
  for i in $(seq "$web_runs"); do
    sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
    dir=$work/web-$1-$i
    start_tivanel "$dir" "$(ini_every 1 0 0)"
    waitfor 30 grep -q '^clock_settime' "$dir/clock.log" ||
      fail "$1: no clock set at start: $(tail -n 2 "$dir/stderr")"
    stop "$app"
    errors_us "$dir/clock.log" clock_settime | awk '{printf "%.1f\n", $1 / 1000}'
  done
}
note "accuracy: $web_runs starts against tivanel-timepage"
start_timepage "$port"
web_ours=$(web_errors timepage)
stop "$timepage"
note "accuracy: $web_runs starts against nginx (SSI)"
start_nginx "$port"
web_ssi=$(web_errors nginx)
stop "$nginx_pid"
load_web=$(cut -d' ' -f1-3 /proc/loadavg)

web_row() { # NAME ERRORS
  local e=$2 q
  q=$(for p in 0 0.1 0.5 0.9 0.99 1; do quantile "$p" <<<"$e"; done | tr '\n' ' ')
  read -r q0 q10 q50 q90 q99 q100 <<<"$q"
  local inside
  inside=$(awk '$1 >= 0 && $1 <= 1000 {n++} END{print n + 0}' <<<"$e")
  echo "| $1 | $(wc -l <<<"$e") | $q0 | $q10 | $q50 | $q90 | $q99 | $q100 | $inside |"
}
echo
echo "Clock set from the time page (the program's run at start, $web_runs fresh starts each at a"
echo "random moment within the second): the time handed to the clock call less the true time at"
echo "that instant, in ms; the page's whole second plus one puts it between 0 and 1000 ms ahead"
echo "(load average $load_web at the end):"
echo
echo "| page served by | sets | least | 10 % | median | 90 % | 99 % | most | within 0 to 1000 ms |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
web_row '`tivanel-timepage`' "$web_ours"
web_row 'nginx, `deploy/nginx` (SSI)' "$web_ssi"
