# shellcheck shell=bash disable=SC2034,SC2154
# (SC2034, SC2154: the sourcing script reads the variables set here, and sets $bin and $work.)
# Shell helpers of scripts/run (sourced, never run): the process list, bounded waits, loopback
# ports, a private display with a tray host and the time page. The test and bench fixtures
# build on these in tests/support/*.sh. Every server started here is a child recorded in
# `pids`, on loopback or a private display, and is ended by `stop_all`.
#
# Uses: $bin (the build's bin folder) for our programs, $work (a folder of the caller's own)
# for logs and state, and a `fail MESSAGE` function of the caller's.

# Sourced once: a second source would forget the children started so far.
[ -z "${tivanel_lib_sourced:-}" ] || return 0
tivanel_lib_sourced=1

pids=()

# Ends every child started through these helpers.
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# waitfor SECONDS CMD...: polls CMD every 0.05 s until it holds (true) or SECONDS have passed
# (false), however long each try of CMD takes.
waitfor() {
  local end=$((SECONDS + $1 + 1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# TCP port on 127.0.0.1 where nothing accepts.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port_answers() { ! port_free "$1"; }

# start_display [WxHxD]: Xvfb on a display number that the server picks itself (the first one
# free, no race with other servers starting); exports DISPLAY and sets `xvfb`. -noreset: the server does not
# restart (refusing connections for a moment) each time its last client leaves.
start_display() {
  local fd n
  exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 2>/dev/null)
  xvfb=$!
  pids+=("$xvfb")
  read -r -t 10 -u "$fd" n || fail "Xvfb did not start"
  exec {fd}<&-
  export DISPLAY=":$n"
  waitfor 10 xwininfo -root || fail "Xvfb did not answer on $DISPLAY"
}

# start_tray: trayer as the XEmbed tray host on $DISPLAY; sets `tray`, the window icons are
# embedded in. Programs started afterwards use that tray, not a StatusNotifier host.
start_tray() {
  # trayer now and then ends at once on a display that has just started: try it again.
  for _ in 1 2 3; do
    trayer --edge top --align right --widthtype pixel --width 100 --height 24 --SetDockType true \
      >>"$work/trayer.log" 2>&1 &
    pids+=($!)
    waitfor 10 xdotool search --classname '^panel$' && break
    kill -0 "${pids[-1]}" 2>/dev/null && break
  done
  waitfor 20 xdotool search --classname '^panel$' ||
    fail "trayer did not start: $(cat "$work/trayer.log" 2>/dev/null)"
  tray=$(xdotool search --classname '^panel$' | head -n 1)
  unset DBUS_SESSION_BUS_ADDRESS
}

# start_timepage PORT: our time page on 127.0.0.1:PORT; sets `timepage`.
start_timepage() {
  "$bin/tivanel-timepage" --address 127.0.0.1 --port "$1" >>"$work/timepage.log" 2>&1 &
  timepage=$!
  pids+=("$timepage")
  waitfor 10 port_answers "$1" || fail "the time page did not start on port $1"
}

