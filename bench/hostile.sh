#!/usr/bin/env bash
# Process-level figures for hostile pages: one program (built for http://127.0.0.1:PORT) on a
# private display, a loopback server that turns hostile on cue, the clock intercepted. For each
# case: resident memory when idle, at its peak during the hostile run and after the next
# healthy run; CPU of the GUI thread and of the whole process during the hostile run; how long
# that run took; CPU still spent 3 s after it; and how long the next healthy run took.
#   bench/hostile.sh TIVANEL [PORT] [CASES...]     (cases: ids fmt header zeros garbage gzipbomb)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prog=$1 port=${2:-8123}
shift 2 || shift $#
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(ids fmt header zeros garbage gzipbomb)
build=$(cd "$(dirname "$prog")/.." && pwd)
intercept=$build/lib/libtivanel_clockintercept.so
[ -f "$intercept" ] || intercept=$(cd "$here/.." && pwd)/build/lib/libtivanel_clockintercept.so
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "hostile: $*" >&2; exit 1; }
waitfor() { local n=$(($1 * 10)); shift; for ((i = 0; i < n; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "port $port is taken"

exec 5< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 -u 5 n || fail "Xvfb did not start"
export DISPLAY=":$n"
echo healthy >"$work/mode"
python3 "$here/hostile_server.py" "$port" "$work/mode" 3600 &
pids+=($!)
waitfor 10 bash -c "(exec 3<>/dev/tcp/127.0.0.1/$port)" || fail "the server did not start"

hz=$(getconf CLK_TCK)
rss() { awk '/^VmRSS/{print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }         # whole process
gui_cpu() { awk '{print $14 + $15}' "/proc/$1/task/$1/stat" 2>/dev/null || echo 0; } # main thread
lines() { grep -c -e 'Current time at ' -e 'Unable' "$1" 2>/dev/null || true; }
now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.1f", b - a}'; }
mib() { awk -v k="$1" 'BEGIN{printf "%.0f", k / 1024}'; }
ticks() { awk -v t="$1" -v hz="$hz" 'BEGIN{printf "%.2f", t / hz}'; }

printf '| case | idle RSS MiB | peak RSS MiB | RSS after MiB | GUI-thread CPU s | process CPU s | run s | CPU s in 3 s after | next run, page healthy again |\n|---|---:|---:|---:|---:|---:|---:|---:|---|\n'
for c in "${cases[@]}"; do
  dir=$work/$c
  mkdir -p "$dir"
  cp "$prog" "$dir/tivanel"
  cp "$(dirname "$prog")/net" "$dir/" 2>/dev/null
  # A run every 20 s: time for the 10 s time-out and whatever follows it.
  printf '[Tivanel 1.00]\r\nSyncHr=0\r\nSyncMin=0\r\nSyncSec=20\r\nBeepFail=0\r\n' >"$dir/Tivanel.ini"
  echo healthy >"$work/mode"
  env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$dir/clock.log" \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus ASAN_OPTIONS=detect_leaks=0 \
    QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 TZ=UTC "$dir/tivanel" 2>"$dir/stderr" &
  app=$!
  pids+=("$app")
  if ! waitfor 90 grep -q 'Current time at' "$dir/stderr"; then
    echo "| $c | no first run within 90 s: $(tail -n 3 "$dir/stderr" | tr '\n' ' ' | cut -c1-200) | | | | | | | |"
    kill $app 2>/dev/null
    continue
  fi
  sleep 2
  idle=$(rss $app)
  echo "$c" >"$work/mode"
  before=$(lines "$dir/stderr")
  g0=$(gui_cpu $app) p0=$(cpu $app) peak=$idle t0=""
  # The next run starts within 20 s; follow it to its Event Log line.
  deadline=$((SECONDS + 300))
  while [ "$(lines "$dir/stderr")" -le "$before" ] && [ $SECONDS -lt $deadline ] && kill -0 $app 2>/dev/null; do
    r=$(rss $app); [ "$r" -gt "$peak" ] && peak=$r
    [ -z "$t0" ] && [ "$(cpu $app)" -gt "$p0" ] && t0=$(now)
    # An error box is answered as a user would.
    w=$(xdotool search --onlyvisible --name '^Tivanel$' 2>/dev/null | head -n 1)
    [ -n "$w" ] && xdotool key --window "$w" Return 2>/dev/null
    sleep 0.1
  done
  t1=$(now)
  kill -0 $app 2>/dev/null || { echo "| $c | $(mib "$idle") | $(mib "$peak") | ended | | | | | |"; continue; }
  g1=$(gui_cpu $app) p1=$(cpu $app)
  sleep 3
  p2=$(cpu $app)
  echo healthy >"$work/mode"
  n=$(lines "$dir/stderr")
  while [ "$(lines "$dir/stderr")" -le "$n" ] && [ $SECONDS -lt $((deadline + 120)) ]; do
    w=$(xdotool search --onlyvisible --name '^Tivanel$' 2>/dev/null | head -n 1)
    [ -n "$w" ] && xdotool key --window "$w" Return 2>/dev/null
    sleep 0.1
  done
  next=$(grep -e 'Current time at ' -e 'Unable' "$dir/stderr" | sed -n "$((n + 1))p" | cut -c1-40)
  sleep 2
  after=$(rss $app)
  echo "| $c | $(mib "$idle") | $(mib "$peak") | $(mib "$after") | $(ticks $((g1 - g0))) | $(ticks $((p1 - p0))) | $(secs "${t0:-$t1}" "$t1") | $(ticks $((p2 - p1))) | ${next#tivanel.log: } |"
  kill $app 2>/dev/null
  wait $app 2>/dev/null
done
