#!/usr/bin/env bash
# End-to-end test of the real program on a private X display with a tray host:
# start-up into the tray, the first sync run against the time page served by nginx on loopback
# with the configuration shipped in deploy/ (clock calls intercepted, never performed), the
# tray menu, the Event Log window and Exit.
#
# usage: desktop_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2 out=$3
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

need_tools Xvfb trayer xdotool xwininfo import
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { echo "skip: nginx is not installed"; exit $SKIP; }
mkdir -p "$out"
preload_works || fail "the clock interception library cannot be preloaded"

# A private display (Xvfb picks a free number), and a tray host on it.
start_display
start_tray

# The reference page the program is built to read, from a real web server.
need_port 8123 "the build-time base address"
start_nginx 8123

# The program, copied with its `net` into a folder of its own (Tivanel.ini lands there).
cp "$bin/tivanel" "$bin/net" "$work/"
QT_QPA_PLATFORM=xcb intercepted "$work/tivanel" 2>"$work/stderr" &
app=$!
pids+=("$app")
proven_intercepted "$app" "$work/tivanel"

# Shown for one paint, then hidden into the tray.
waitfor 10 xdotool search --onlyvisible --name '^Tivanel v1.00$' || true
waitfor 10 bash -c '! xdotool search --onlyvisible --name "^Tivanel v1.00\$"' ||
  fail "the options window did not hide after start"

waitfor 10 icon_in_tray || fail "no icon in the tray"
import -window root "$out/tray.png"

# The first run starts about a second after start and sets the clock once (intercepted).
waitfor 20 grep -q 'Current time at http://127.0.0.1:8123 is ' "$work/stderr" ||
  fail "no status line of the first run"
waitfor 10 grep -q '^clock_settime' "$work/clock.log" || fail "the clock was not set"
firstline=$(grep -o 'Current time at http://127.0.0.1:8123 is .*' "$work/stderr" | head -n 1)
# ... to the page's time (GMT+0, and the program runs at UTC) plus one second.
read -r d t <<<"${firstline##* is }"
IFS=/ read -r day month year <<<"$d"
want=$(($(date -u -d "$year-$month-$day $t" +%s) + 1))
got=$(awk '/^clock_settime/{split($2, a, "."); print a[1]; exit}' "$work/clock.log")
[ "$got" = "$want" ] || fail "clock set to $got, expected $want (page said $d $t)"

# Right click on the icon opens the menu at the pointer.
open_menu
import -window root "$out/menu.png"

# "Event &Log" shows the Event Log window.
xdotool key l
waitfor 5 xdotool search --onlyvisible --name '^Event Log$' || fail "the Event Log did not open"
sleep 0.3
import -window root "$out/eventlog.png"

# OK hides it again (no window manager here: click the button itself).
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Event Log$')")"
xdotool mousemove $((X + 45)) $((Y + HEIGHT - 20)) click 1
waitfor 5 bash -c '! xdotool search --onlyvisible --name "^Event Log\$"' || fail "OK did not hide the Event Log"

# "&Options" shows the options window again.
open_menu
xdotool key o
waitfor 5 xdotool search --onlyvisible --name '^Tivanel v1.00$' || fail "Options did not open"
sleep 0.3
import -window root "$out/options.png"

# "E&xit" ends the program with code 0 and the icon leaves the tray.
open_menu
xdotool key x
ends_cleanly "$app" Exit

echo "first line: $firstline"
echo "screenshots in $out"
echo "PASS"
