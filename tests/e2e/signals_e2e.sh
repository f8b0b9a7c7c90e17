#!/usr/bin/env bash
# The real program ended from outside while a local-server run waits on its command: SIGTERM,
# SIGINT and SIGHUP, and the other signals that would end it unhandled (SIGUSR1, SIGALRM), end
# it as Exit does (exit code 0, icon out of the tray, the command's whole process group killed,
# the private capture folder removed); a second SIGTERM that comes while the options are being
# saved waits for the save to finish, and the program then ends the same way; SIGPIPE does not
# end it at all, nor does writing its Event Log lines into a pipe that nobody reads; and a lost
# display still kills the command and removes the folder. The `net` beside the program here is
# a stand-in that only waits; the clock is intercepted all the same.
#
# usage: signals_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

need_tools Xvfb trayer xdotool xwininfo

# start_app NAME: the program in a folder of its own, set to the local server, with the waiting
# `net`, run through the command in the array `wrap` if set; sets $dir, $app and $stderr_log.
wrap=()
start_app() {
  dir=$work/$1
  mkdir -p "$dir/tmp"
  chmod 700 "$dir/tmp"
  cp "$bin/tivanel" "$dir/"
  printf '#!/bin/sh\necho $$ >"%s/net.pid"\nexec sleep 120\n' "$dir" >"$dir/net"
  chmod +x "$dir/net"
  printf '[Tivanel 1.00]\r\nAtomic=0\r\nServer=127.0.0.1\r\n' >"$dir/Tivanel.ini"
  stderr_log=$dir/stderr
  XDG_RUNTIME_DIR=$dir/tmp QT_QPA_PLATFORM=xcb intercepted "${wrap[@]}" "$dir/tivanel" \
    2>"$stderr_log" &
  app=$!
  pids+=("$app")
  waitfor 20 test -s "$dir/net.pid" || fail "$1: the run did not start its command"
  netpid=$(cat "$dir/net.pid")
  kill -0 "$netpid" || fail "$1: the command is not running"
  [ -n "$(ls -A "$dir/tmp")" ] || fail "$1: no private capture folder in $dir/tmp"
}

start_display 800x600x24
start_tray
for sig in TERM INT HUP USR1 ALRM; do
  start_app "sig$sig"
  waitfor 10 icon_in_tray || fail "SIG$sig: no icon in the tray"
  kill -s "$sig" "$app"
  ends_cleanly "$app" "SIG$sig"
  waitfor 5 gone "$netpid" || fail "SIG$sig: the command survived"
  [ -z "$(ls -A "$dir/tmp")" ] || fail "SIG$sig: the private folder is left: $(ls "$dir/tmp")"
  echo "SIG$sig: exit code 0, command killed, folder removed, icon gone"
done

# Two SIGTERMs while the options are saved, the second during the save: each fsync is made to
# take 3 s (strace, which traces from a process of its own, so that the program keeps its
# process id), the first signal comes through at the end of the first fsync, and the second
# while the folder's fsync waits. The save finishes, then the program ends as Exit does: code 0,
# no temporary copy, the command killed and the capture folder removed.
if command -v strace >/dev/null; then
  wrap=(strace -D -qq -o /dev/null -e 'trace=fsync,fdatasync'
    -e 'inject=fsync,fdatasync:delay_exit=3000000')
  start_app save
  wrap=()
  waitfor 10 icon_in_tray || fail "save: no icon in the tray"
  # A second start brings the options window forward.
  XDG_RUNTIME_DIR=$dir/tmp QT_QPA_PLATFORM=xcb intercepted "$dir/tivanel" 2>>"$dir/second.err" &
  second=$!
  pids+=("$second")
  ended "$second" 20 || fail "save: the second start did not end"
  options() { xdotool search --onlyvisible --name '^Tivanel v1\.00$' | head -n 1; }
  waitfor 10 test -n "$(options)" || fail "save: the options window did not come forward"
  read -r x y <<<"$(xwininfo -id "$(options)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
  xdotool mousemove $((x + 125)) $((y + 182)) click 1 # OK
  copy_made() { compgen -G "$dir/Tivanel.ini.*" >/dev/null; }
  waitfor 10 copy_made || fail "save: OK wrote no temporary copy"
  # SIGTERM (15) waits in the process's pending set until the fsync returns.
  term_pending() { (( 0x$(awk '/^ShdPnd:/{print $2}' "/proc/$app/status") & 0x4000 )); }
  kill -s TERM "$app"
  term_delivered() { ! term_pending; }
  waitfor 10 term_delivered || fail "save: the first SIGTERM never came through"
  kill -s TERM "$app"
  ends_cleanly "$app" "two SIGTERMs during a save"
  waitfor 5 gone "$netpid" || fail "save: the command survived"
  ! copy_made || fail "save: the temporary copy is left: $(ls "$dir"/Tivanel.ini.*)"
  [ -z "$(ls -A "$dir/tmp")" ] || fail "save: the private folder is left: $(ls "$dir/tmp")"
  head -n 1 "$dir/Tivanel.ini" | grep -q '^\[Tivanel 1.00\]' || fail "save: the settings file is not whole"
  echo "two SIGTERMs during a save: the save finished, exit code 0, nothing left behind"
else
  echo "strace is not installed: the signals during a save are not tried"
fi

# SIGPIPE is no reason to end.
start_app sigPIPE
waitfor 10 icon_in_tray || fail "SIGPIPE: no icon in the tray"
kill -s PIPE "$app"
kill -s TERM "$app" # handled after the SIGPIPE, had it been fatal
ends_cleanly "$app" "SIGPIPE then SIGTERM"
[ -z "$(ls -A "$dir/tmp")" ] || fail "SIGPIPE: the private folder is left: $(ls "$dir/tmp")"
echo "SIGPIPE: not fatal; the program ended on the SIGTERM after it, cleanly"

# Standard error is a pipe whose reader has gone: the Event Log lines written there fail, and
# the program runs on. Runs every second against a `net` that fails at once the first time and
# waits the second: the second run starting shows the program lived through the first one's line.
dir=$work/closedpipe
mkdir -p "$dir/tmp"
chmod 700 "$dir/tmp"
cp "$bin/tivanel" "$dir/"
printf '#!/bin/sh
if [ -e "%s/failed" ]; then echo $$ >"%s/net.pid"; exec sleep 120; fi
: >"%s/failed"
echo "no server" >&2
exit 1
' "$dir" "$dir" "$dir" >"$dir/net"
chmod +x "$dir/net"
printf '[Tivanel 1.00]
Atomic=0
Server=127.0.0.1
SyncHr=0
SyncMin=0
SyncSec=1
' >"$dir/Tivanel.ini"
stderr_log=/dev/null
mkfifo "$dir/pipe"
exec {both}<>"$dir/pipe"   # a reader (and writer), so that the writer's opening does not wait
exec {closed}>"$dir/pipe"
exec {both}<&-             # the last reader goes: writing into the pipe now fails
XDG_RUNTIME_DIR=$dir/tmp QT_QPA_PLATFORM=xcb intercepted "$dir/tivanel" 2>&$closed &
app=$!
pids+=("$app")
exec {closed}>&-
waitfor 20 test -s "$dir/net.pid" || fail "closed stderr pipe: the program did not live to its second run"
netpid=$(cat "$dir/net.pid")
kill -s TERM "$app"
ends_cleanly "$app" "closed stderr pipe"
waitfor 5 gone "$netpid" || fail "closed stderr pipe: the command survived"
echo "closed stderr pipe: the program ran on past its failed Event Log line and ended cleanly"

# The display goes away under the running program.
start_app lost
kill "$xvfb"
ended "$app" 20 || fail "lost display: the program did not end"
waitfor 5 gone "$netpid" || fail "lost display: the command survived"
[ -z "$(ls -A "$dir/tmp")" ] || fail "lost display: the private folder is left: $(ls "$dir/tmp")"
echo "lost display: ended (code $code), command killed, folder removed"
echo PASS
