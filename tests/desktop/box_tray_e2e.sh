#!/usr/bin/env bash
# While a message box of the program is open, the tray menu still opens and Exit still ends the
# program (code 0, icon gone). The box here is the home-page warning: no web browser can be
# found on this PATH.
#
# usage: box_tray_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

for tool in Xvfb trayer xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit $SKIP; }
done
unset DBUS_SESSION_BUS_ADDRESS # no StatusNotifier host here: the XEmbed tray is used

exec 5< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 10 -u 5 n || fail "Xvfb did not start"
export DISPLAY=":$n"
waitfor 10 xwininfo -root || fail "Xvfb did not answer"
trayer --edge top --align right --widthtype pixel --width 100 --height 24 --SetDockType true \
  >/dev/null 2>&1 &
pids+=($!)
waitfor 10 xdotool search --classname '^panel$' || fail "trayer did not start"
tray=$(xdotool search --classname '^panel$' | head -n 1)
tray_slot() { xwininfo -children -id "$tray" | awk '/^ +0x[0-9a-f]+ / && $0 !~ / 1x1[+-]/{print $1; exit}'; }
icon_in_tray() { [ -n "$(tray_slot)" ]; }
no_icon() { ! icon_in_tray; }

# Scheduled runs every 24 h only: the first one does not start at all.
mkdir -p "$work/app"
cp "$bin/tivanel" "$bin/net" "$work/app/"
printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$work/app/Tivanel.ini"
QT_QPA_PLATFORM=xcb intercepted env PATH=/nonexistent "$work/app/tivanel" 2>"$stderr_log" &
app=$!
pids+=($app)
waitfor 10 icon_in_tray || fail "no icon in the tray"
icon=$(tray_slot)
read -r tx ty <<<"$(xwininfo -id "$icon" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x + int(w / 2), y + int(h / 2)}')"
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
  waitfor 5 menu_is_open || fail "the tray menu did not open $1"
}

# "Visit ..." on the menu: the warning box opens and stays open.
open_menu "at first"
xdotool key Down Down Down Down Return # the item has no mnemonic
waitfor 5 xdotool search --onlyvisible --name '^Warning$' || fail "the warning box did not open"

# The menu opens over it, and Exit ends the program.
open_menu "while the box is open"
xdotool key x
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Exit"
wait "$app"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
waitfor 5 no_icon || fail "the icon stayed in the tray"
echo PASS
