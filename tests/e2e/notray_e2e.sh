#!/usr/bin/env bash
# Started where there is no notification area, the real program keeps its options window on
# screen (normal, not minimised) under its usual title, taller by the bar that says closing it
# ends the program; OK saves and leaves it there. Once a tray host starts, the icon embeds, the
# bar goes (the window has its design's height again) and OK hides the window into the tray.
#
# The program's folder is mounted read-only (a private mount namespace): the options are saved
# in the user's configuration folder instead, and the folder's own file stays as it was.
#
# usage: notray_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

need_tools Xvfb trayer xdotool xwininfo unshare mount
preload_works || { echo "skip: the clock interception library cannot be preloaded here"; exit $SKIP; }
[ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null ||
  { echo "skip: no private mount namespace can be made here (needs root)"; exit $SKIP; }

start_display 800x600x24
unset DBUS_SESSION_BUS_ADDRESS # no StatusNotifier host either
mkdir -p "$work/run"
chmod 700 "$work/run"

dir=$work/app
mkdir -p "$dir"
cp "$bin/tivanel" "$bin/net" "$dir/"
# Scheduled runs every 24 hours only: none starts by itself.
printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$dir/Tivanel.ini"
cp "$dir/Tivanel.ini" "$work/ini-before"
config=$work/config
stderr_log=$work/stderr

# The program's folder read-only for the program alone; its configuration folder is $config.
XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb intercepted \
  unshare --mount --propagation private -- bash -c '
    mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || exit 97
    exec "$1/tivanel"' bash "$dir" 2>"$stderr_log" &
app=$!
pids+=("$app")
proven_intercepted "$app" "$dir/tivanel"

design_height=203 # the options window's client area without the bar
window_with() { xdotool search --onlyvisible --name "$1" | head -n 1; }
options() { window_with '^Tivanel v1\.00$'; }
height_of() { xwininfo -id "$1" | awk '/^  Height:/{print $2}'; }
# The bar stands above the controls: the window is taller than its design by the bar.
bar_height() { local win; win=$(options); [ -n "$win" ] && echo $(($(height_of "$win") - design_height)); }
noticed() { local h; h=$(bar_height) && [ "${h:-0}" -gt 0 ]; }
bar_gone() { local h; h=$(bar_height) && [ "$h" -eq 0 ]; }
options_gone() { [ -z "$(xdotool search --onlyvisible --name '^Tivanel v1\.00')" ]; }
# click_ok WINDOW: the OK button, 88 + 37 pixels right and 162 + 8 + 12 down in the window's
# design, below the bar when there is one.
click_ok() {
  local x y shift
  shift=$(($(height_of "$1") - design_height))
  read -r x y <<<"$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
  xdotool mousemove $((x + 125)) $((y + 182 + shift)) click 1
}

# The window has had its first paint and its hiding was turned down: it says so and stays.
waitfor 15 noticed || fail "no tray: the window has no bar saying that there is no notification area"
win=$(options)
xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "no tray: the window is not on screen"
xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q HIDDEN && fail "no tray: the window is minimised"
echo "no tray: the options window stays and says so"

# OK saves into the configuration folder and the window stays.
click_ok "$win"
waitfor 10 test -s "$config/tivanel/Tivanel.ini" ||
  fail "read-only folder: OK saved nothing in $config/tivanel"
printf '[Tivanel 1.00]\r\nAtomic=1\r\nServer=127.0.0.1\r\nSyncHr=24\r\nSyncMin=0\r\nSyncSec=0\r\nOffsetHr=0\r\nOffsetMin=0\r\nOffsetSec=0\r\nBeepFail=1\r\nBeepSuccess=0\r\n' >"$work/expected"
cmp -s "$config/tivanel/Tivanel.ini" "$work/expected" ||
  fail "the saved file is not the 11 lines: $(od -c "$config/tivanel/Tivanel.ini" | head)"
cmp -s "$dir/Tivanel.ini" "$work/ini-before" || fail "the read-only folder's file changed"
noticed || fail "no tray: OK hid the window or took its bar"
echo "read-only folder: OK saved in the configuration folder; no tray: the window stays"

# A tray host comes: the icon embeds, the bar goes, OK goes to the tray.
start_tray
waitfor 15 icon_in_tray || fail "tray started later: the icon did not embed"
waitfor 10 bar_gone || fail "tray started later: the bar still says there is no tray"
click_ok "$(options)"
waitfor 10 options_gone || fail "tray started later: OK did not hide the window into the tray"
kill -0 "$app" || fail "the program ended"
echo "tray started later: icon embedded, bar gone, OK hides into the tray"

kill "$app"
ends_cleanly "$app" "ended"
echo PASS
