#!/usr/bin/env bash
# One program per settings file. A second start of the same program brings the running one's
# options window forward, says so on its standard error and ends with code 0, reading, saving and setting nothing; the tray
# keeps one icon. A program killed outright leaves its lock and socket behind, and they never
# block the next start; an orderly end removes them. A copy in another folder (another settings
# file) runs beside it. A link in the lock's place refuses the start with the reason.
#
# usage: second_start_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

need_tools Xvfb trayer xdotool xwininfo sha256sum
preload_works || { echo "skip: the clock interception library cannot be preloaded here"; exit $SKIP; }
start_display 800x600x24
start_tray

mkdir -p "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run

# make_app NAME: a program folder; scheduled runs every 24 hours only, so none starts by itself.
make_app() {
  mkdir -p "$work/$1"
  cp "$bin/tivanel" "$bin/net" "$work/$1/"
  printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$work/$1/Tivanel.ini"
}
# start NAME: the program of folder NAME in the background; sets $app.
start() {
  stderr_log=$work/$1.err
  QT_QPA_PLATFORM=xcb intercepted "$work/$1/tivanel" 2>>"$stderr_log" &
  app=$!
  pids+=("$app")
  proven_intercepted "$app" "$work/$1/tivanel"
}
options_shown() { xdotool search --onlyvisible --name '^Tivanel v1\.00$'; }
options_hidden() { ! options_shown; }
icons() { [ "$(tray_icons)" -eq "$1" ]; }

make_app a
start a
first=$app
waitfor 10 icon_in_tray || fail "first start: no icon in the tray"
waitfor 10 options_hidden ||
  fail "first start: the options window did not go to the tray"
cp "$work/a/Tivanel.ini" "$work/ini-before"
touch -d '2001-01-01' "$work/a/Tivanel.ini"
stamp=$(stat -c %Y "$work/a/Tivanel.ini")

start a
second=$app
ended "$second" 20 || fail "second start: it runs on beside the first"
[ "$code" -eq 0 ] || fail "second start: exit code $code"
grep -qx 'Tivanel is already running (its options window is shown)' "$stderr_log" ||
  fail "second start: it did not say so on its standard error: $(cat "$stderr_log")"
waitfor 10 options_shown || fail "second start: the first one's options window did not come forward"
kill -0 "$first" || fail "the first program ended"
icons 1 || fail "$(tray_icons) icons in the tray, not 1"
cmp -s "$work/a/Tivanel.ini" "$work/ini-before" || fail "the settings file changed"
[ "$(stat -c %Y "$work/a/Tivanel.ini")" = "$stamp" ] || fail "the settings file was written"
[ ! -e "$work/clock.log" ] || fail "a clock call was made: $(cat "$work/clock.log")"
echo "second start: the first's options window shown, ended with 0, nothing touched"

# Another folder is another settings file: it runs as its own program.
make_app b
start b
other=$app
waitfor 10 icons 2 ||
  fail "a program in another folder did not get its own icon"
kill -0 "$other" || fail "the program in another folder ended"
kill "$other"
ended "$other" 10 || fail "the program in another folder did not end"
echo "another folder: runs beside it"

# Killed outright: the lock and the socket are left, and the next start is the first again.
kill -9 "$first"
wait "$first" 2>/dev/null
ls "$work/run"/tivanel-* >/dev/null 2>&1 || fail "no lock or socket in the runtime folder"
waitfor 10 no_tray_icons || fail "the killed program's icon stayed"
start a
third=$app
waitfor 10 icon_in_tray || fail "after a kill: the next start did not come up (stale lock)"
kill -0 "$third" || fail "after a kill: the next start ended"
kill "$third"
ends_cleanly "$third" "after a kill"
left=$(find "$work/run" -maxdepth 1 -name 'tivanel-*' -printf '%f\n')
[ -z "$left" ] || fail "an orderly end left its lock or socket: $left"
echo "after a kill: the next start runs; its orderly end leaves nothing in the runtime folder"

# A link in the lock's place is nobody's lock: the start is refused with the reason, never run
# as a first one beside another, and the link's target is not touched.
lock=$work/run/tivanel-$(id -u)-$(printf '%s' "$work/a/Tivanel.ini" | sha256sum | cut -c1-16).lock
echo keep >"$work/target"
ln -s "$work/target" "$lock"
# Not held to the preload proof: it ends before its maps can surely be read, and before any run.
stderr_log=$work/a.err
QT_QPA_PLATFORM=xcb intercepted "$work/a/tivanel" 2>>"$stderr_log" &
app=$!
pids+=("$app")
ended "$app" 20 || fail "a link as the lock: the start runs"
[ "$code" -eq 1 ] || fail "a link as the lock: exit code $code, not 1"
grep -q "not started: $lock is a symbolic link" "$stderr_log" || fail "a link as the lock: no reason given"
[ "$(cat "$work/target")" = keep ] || fail "a link as the lock: its target was written"
echo "a link as the lock: refused with the reason, exit code 1"
echo PASS
