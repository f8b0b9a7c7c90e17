#!/usr/bin/env bash
# A session bus that takes connections and never says a word: the real program finds that out
# at start within a bound, says so, and runs without the bus. On the offscreen platform its
# runs go on past the failure notification; on X (where the toolkit's accessibility bridge
# joins the bus at start) it comes up at all. Either way it ends on SIGTERM as Exit does. The
# `net` beside the program fails at once, so every run (one a second) fails and the first one
# asks for a notification. The clock is intercepted all the same.
#
# usage: session_bus_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

need_tools Xvfb python3
preload_works || { echo "skip: the clock interception library cannot be preloaded here"; exit $SKIP; }

# The silent bus: its connections wait in the queue, never accepted, never answered.
python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(64)
time.sleep(600)' "$work/silent-bus" &
pids+=("$!")
waitfor 10 test -S "$work/silent-bus" || fail "the silent bus did not come up"

start_display 800x600x24

runs_failed() { [ "$(grep -c 'Unable to set time with' "$stderr_log")" -ge "$1" ]; }

for platform in offscreen xcb; do
  dir=$work/$platform
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  cp "$bin/tivanel" "$dir/"
  printf '#!/bin/sh\necho "no server" >&2\nexit 1\n' >"$dir/net"
  chmod +x "$dir/net"
  printf '[Tivanel 1.00]\r\nAtomic=0\r\nServer=127.0.0.1\r\nSyncHr=0\r\nSyncMin=0\r\nSyncSec=1\r\nBeepFail=0\r\n' \
    >"$dir/Tivanel.ini"
  stderr_log=$dir/stderr
  DBUS_SESSION_BUS_ADDRESS=unix:path=$work/silent-bus XDG_RUNTIME_DIR=$dir/run \
    QT_QPA_PLATFORM=$platform intercepted "$dir/tivanel" 2>"$stderr_log" &
  app=$!
  pids+=("$app")
  proven_intercepted "$app" "$dir/tivanel"
  waitfor 30 runs_failed 3 ||
    fail "$platform: the runs stopped (or never started): held by the silent bus"
  grep -q 'the session bus did not answer within' "$stderr_log" ||
    fail "$platform: the program did not say that it set the bus aside"
  kill -TERM "$app"
  ended "$app" 10 || fail "$platform: the program did not end on SIGTERM"
  [ "$code" -eq 0 ] || fail "$platform: exit code $code"
  echo "$platform: ran past the silent bus, ended with 0 on SIGTERM"
done
echo PASS
