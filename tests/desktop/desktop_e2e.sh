#!/usr/bin/env bash
# End-to-end test of the real program on a private X display with a tray host:
# start-up into the tray, the first sync run against the time page served by nginx on loopback
# with the configuration shipped in deploy/ (clock calls intercepted, never performed), the
# tray menu, the Event Log window and Exit.
#
# usage: desktop_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2 out=$3
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

for tool in Xvfb trayer xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
done
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { echo "skip: nginx is not installed"; exit $SKIP; }
mkdir -p "$out"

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
pids+=($app)

# Shown for one paint, then hidden into the tray.
waitfor 10 xdotool search --onlyvisible --name '^Tivanel v1.00$' || true
waitfor 10 bash -c '! xdotool search --onlyvisible --name "^Tivanel v1.00\$"' ||
  fail "the options window did not hide after start"

# The icon is embedded in the tray host: a child window of its panel, larger than the 1 x 1
# placeholder the panel always has.
tray_slot() { xwininfo -children -id "$tray" | awk '/^ +0x[0-9a-f]+ / && $0 !~ / 1x1[+-]/{print $1; exit}'; }
icon_in_tray() { [ -n "$(tray_slot)" ]; }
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
icon=$(tray_slot)
[ -n "$icon" ] || fail "cannot find the icon's window in the tray"
read -r tx ty <<<"$(xwininfo -id "$icon" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x + int(w / 2), y + int(h / 2)}')"
# The menu: a mapped window of ours named after the program, at least 100 pixels high (the
# tray icon's window has the same name). Menus are override-redirect windows, which
# `xdotool search --onlyvisible` does not report.
menu_is_open() {
  for w in $(xdotool search --class tivanel); do
    info=$(xwininfo -id "$w")
    grep -q '"Tivanel"$' <<<"$(head -n 2 <<<"$info")" || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    [ "$(awk '/Height:/{print $2}' <<<"$info")" -ge 100 ] && return 0
  done
  return 1
}
open_menu() {
  xdotool mousemove "$tx" "$ty" click 3
  waitfor 5 menu_is_open || fail "the tray menu did not open"
}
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
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Exit"
wait "$app"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
for _ in $(seq 50); do icon_in_tray || break; sleep 0.1; done
icon_in_tray && fail "the icon stayed in the tray"

echo "first line: $firstline"
echo "screenshots in $out"
echo "PASS"
