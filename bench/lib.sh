# Shared by scripts/bench and scripts/soak (sourced): a private display with a tray host, the
# loopback time page, copies of the program in folders of their own, and readings of a process
# from /proc. Every program of ours runs with the test-only clock interception library
# preloaded and no reachable system bus: nothing here can set this machine's clock.
#
# Needs: $bin (the build's bin folder), $intercept (the interception library), $work (a folder
# of our own), and a `fail` function.

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null
  [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"
}

# Polls `cmd` every 0.05 s for at most $1 seconds.
waitfor() {
  local limit=$1; shift
  local n=$((limit * 20))
  for ((i = 0; i < n; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Xvfb on a free display number, and trayer on it; sets DISPLAY and $tray.
start_display() {
  local n
  for n in $(seq 200 260); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  waitfor 10 xwininfo -root || fail "Xvfb did not start"
  # trayer now and then ends at once on a display that has just started: try it again.
  local try
  for try in 1 2 3; do
    trayer --edge top --align right --widthtype pixel --width 100 --height 24 --SetDockType true \
      >>"$work/trayer.log" 2>&1 &
    pids+=($!)
    waitfor 10 xdotool search --classname '^panel$' && break
    kill -0 "${pids[-1]}" 2>/dev/null && break
  done
  waitfor 20 xdotool search --classname '^panel$' || fail "trayer did not start: $(cat "$work/trayer.log")"
  tray=$(xdotool search --classname '^panel$' | head -n 1)
  unset DBUS_SESSION_BUS_ADDRESS # no StatusNotifier host here: the XEmbed tray is used
}

no_tray_icons() { [ "$(tray_icons)" -eq 0 ]; }
# Icons embedded in the tray host: children of its panel other than its 1 x 1 placeholder.
tray_icons() {
  xwininfo -children -id "$tray" | awk '/^ +0x[0-9a-f]+ / && $0 !~ / 1x1[+-]/{n++} END{print n + 0}'
}

start_timepage() { # PORT
  "$bin/tivanel-timepage" --address 127.0.0.1 --port "$1" >/dev/null 2>&1 &
  timepage=$!
  pids+=($timepage)
  waitfor 10 bash -c "(exec 3<>/dev/tcp/127.0.0.1/$1)" || fail "the time page did not start"
}

# A copy of tivanel and net in folder $1, with Tivanel.ini from $2 (none when empty); starts it
# with its standard error in $1/stderr and sets $app.
start_tivanel() { # FOLDER INI
  mkdir -p "$1"
  cp "$bin/tivanel" "$bin/net" "$1/"
  [ -n "${2:-}" ] && printf '%s' "$2" >"$1/Tivanel.ini"
  env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$1/clock.log" \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus \
    QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 TZ=UTC \
    "$1/tivanel" 2>"$1/stderr" &
  app=$!
  pids+=($app)
}

start_baseline() {
  env QT_QPA_PLATFORM=xcb "$bin/tivanel_bench_baseline" 2>/dev/null &
  base=$!
  pids+=($base)
}

stop() { # PID
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}

# The settings file with a sync every `h:m:s` against the web source.
ini_every() { # H M S
  printf '[Tivanel 1.00]\r\nAtomic=1\r\nServer=127.0.0.1\r\nSyncHr=%s\r\nSyncMin=%s\r\nSyncSec=%s\r\nOffsetHr=0\r\nOffsetMin=0\r\nOffsetSec=0\r\nBeepFail=0\r\nBeepSuccess=0\r\n' "$1" "$2" "$3"
}

# Readings of a process: CPU time in clock ticks (all threads, the ended ones included),
# context switches of its threads (each a sleep or a preemption: the wake-ups), resident
# memory in KiB and open descriptors.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/{n += $2} END{print n + 0}'; }
rss_kb() { awk '/^VmRSS/{print $2}' "/proc/$1/status"; }
fd_count() { ls "/proc/$1/fd" | wc -l; }
hz=$(getconf CLK_TCK)

# Sync runs logged so far (each writes one Event Log line, also to standard error).
runs_logged() { grep -c -e 'Current time at ' -e 'Unable' "$1/stderr" 2>/dev/null || true; }
runs_at_least() { [ "$(runs_logged "$1")" -ge "$2" ]; } # FOLDER N
