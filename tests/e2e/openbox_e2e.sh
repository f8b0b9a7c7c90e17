#!/usr/bin/env bash
# The real program under a real window manager (openbox) with a tray host: the error box of a
# failed Sync Now opens above the always-on-top options window and belongs to it; every window
# carries the application's icon; a minimised options window or Event Log comes back from the
# tray menu; Alt+F4 on the options window ends the program with code 0. Screenshots go to
# OUT_DIR. The clock is intercepted and never set (the page's date cannot be read anyway).
#
# usage: openbox_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR   (TIVANEL_FIXED_PAGE: the page server)
set -uo pipefail
bin=$1 intercept=$2 out=$3
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

need_tools Xvfb openbox trayer xdotool xwininfo xprop import
mkdir -p "$out"
preload_works || fail "the clock interception library cannot be preloaded"

start_display
start_openbox
start_tray

# The page the program is built to read gives a date that does not exist: Sync Now fails with
# a conversion message in a box.
need_port 8123 "the build-time base address"
"$TIVANEL_FIXED_PAGE" 8123 '31/02/07, 12:00:00' 170 >"$work/page.out" 2>&1 &
pids+=($!)
waitfor 10 grep -q ready "$work/page.out" || fail "the page server did not start: $(cat "$work/page.out")"

# An interval of 24 hours: no scheduled run, only the ones this test starts.
cp "$bin/tivanel" "$bin/net" "$work/"
printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$work/Tivanel.ini"
QT_QPA_PLATFORM=xcb intercepted "$work/tivanel" 2>"$work/stderr" &
app=$!
pids+=("$app")
proven_intercepted "$app" "$work/tivanel"
waitfor 10 icon_in_tray || fail "no icon in the tray"
waitfor 10 bash -c '! xdotool search --onlyvisible --name "^Tivanel v1.00\$"' ||
  fail "the options window did not hide after start"

# --- helpers over the window manager's view ---
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# Client windows from bottom to top, as the window manager stacks them (decimal ids).
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g' |
    tr ' ' '\n' | while read -r id; do [ -n "$id" ] && printf '%d\n' "$id"; done
}
stack_position() { stacking | grep -nx "$1" | cut -d: -f1; }
on_top_of_ours() { # ID: no window of this program is stacked above it
  local pos id
  pos=$(stack_position "$1")
  [ -n "$pos" ] || return 1
  for id in $(stacking | tail -n +$((pos + 1))); do
    [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$app" ] && return 1
  done
  return 0
}
net_state() { xprop -id "$1" _NET_WM_STATE; }
is_minimised() { net_state "$1" | grep -q _NET_WM_STATE_HIDDEN; }
is_shown() { xwininfo -id "$1" | grep -q 'Map State: IsViewable' && ! is_minimised "$1"; }
icon_sum() { xprop -id "$1" _NET_WM_ICON | md5sum | cut -d' ' -f1; }
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | awk '{print $NF}'; }

# --- Options from the tray menu ---
open_menu
xdotool key o
waitfor 5 visible_window '^Tivanel v1.00$' || fail "Options did not open the options window"
options=$(visible_window '^Tivanel v1.00$')
waitfor 5 is_shown "$options" || fail "the options window is not on screen"
net_state "$options" | grep -q _NET_WM_STATE_ABOVE || fail "the options window is not kept above others"
xprop -id "$options" _NET_WM_ICON | grep -q 'not found' && fail "the options window has no icon"
# Neither window offers maximising; the options window has one size.
no_maximise() {
  ! xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE ||
    fail "$2 can be maximised: $(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS WM_NORMAL_HINTS)"
}
no_maximise "$options" "the options window"
app_icon=$(icon_sum "$options")

# --- Sync Now on the options window fails: its box opens above it and belongs to it ---
# The button at 328, 170 (75 x 25) of the window's client area, wherever the frame put it.
read -r cx cy <<<"$(xwininfo -id "$options" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
xdotool mousemove $((cx + 365)) $((cy + 182)) click 1
box_shown() { visible_window '^Tivanel$' | grep -q .; }
waitfor 10 box_shown || fail "no error box after a failed Sync Now"
box=$(visible_window '^Tivanel$')
waitfor 5 is_shown "$box" || fail "the error box is not on screen"
sleep 0.5 # let the window manager settle the stacking
box_pos=$(stack_position "$box") options_pos=$(stack_position "$options")
[ -n "$box_pos" ] && [ -n "$options_pos" ] && [ "$box_pos" -gt "$options_pos" ] ||
  fail "the box is stacked below the options window (positions $box_pos, $options_pos): $(stacking | tr '\n' ' ')"
on_top_of_ours "$box" || fail "a window of ours is stacked above the box"
[ "$(printf '%d' "$(transient_for "$box")")" = "$options" ] ||
  fail "the box does not belong to the options window (WM_TRANSIENT_FOR $(transient_for "$box"))"
net_state "$box" | grep -q _NET_WM_STATE_MODAL || fail "the box is not modal"
net_state "$box" | grep -q _NET_WM_STATE_ABOVE || fail "the box is not kept above others as the options window is"
[ "$(icon_sum "$box")" = "$app_icon" ] || fail "the box does not carry the application's icon"
import -window root "$out/box-over-options.png"
echo "stacking, bottom to top: $(stacking | tr '\n' ' ') (options $options, box $box)"

# Return closes the box (it has the focus); the run then puts its line at the top of the log.
xdotool key Return
waitfor 5 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "Return did not close the box"
waitfor 5 grep -q "Unable to sync: '31/02/07' is not a valid date" "$work/stderr" ||
  fail "no Event Log line after the box was closed"
[ ! -s "$work/clock.log" ] || fail "the clock was set: $(cat "$work/clock.log")"

# restored_from_menu WINDOW KEY WHAT [SHOT]: openbox minimises WINDOW (screenshot SHOT then);
# the tray menu item KEY brings it back on screen, in front of our other windows.
restored_from_menu() {
  xdotool windowminimize --sync "$1" || true
  waitfor 5 is_minimised "$1" || fail "openbox did not minimise the $3"
  [ -z "${4:-}" ] || import -window root "$out/$4"
  open_menu
  xdotool key "$2"
  waitfor 5 is_shown "$1" || fail "the menu did not restore the minimised $3"
  waitfor 5 on_top_of_ours "$1" || fail "the restored $3 is not at the front"
}

# --- a minimised options window comes back from the tray menu ---
restored_from_menu "$options" o "options window" options-minimised.png
import -window root "$out/options-restored.png"

# --- the Event Log: the application's icon, and restored from the menu too ---
open_menu
xdotool key l
waitfor 5 visible_window '^Event Log$' || fail "the Event Log did not open"
eventlog=$(visible_window '^Event Log$')
waitfor 5 is_shown "$eventlog" || fail "the Event Log is not on screen"
[ "$(icon_sum "$eventlog")" = "$app_icon" ] || fail "the Event Log does not carry the application's icon"
# The Event Log can be resized by its frame, and asks for no maximise function or box (Motif
# hints: functions without 0x10, decorations without 0x40). Openbox lets every window that
# resizes maximise as well, whatever it asks; other window managers take the hints as given.
xprop -id "$eventlog" _NET_WM_ALLOWED_ACTIONS | grep -q RESIZE ||
  fail "the Event Log cannot be resized: $(xprop -id "$eventlog" _NET_WM_ALLOWED_ACTIONS)"
read -r _ _ _ mwm_functions mwm_decorations _ <<<"$(xprop -id "$eventlog" _MOTIF_WM_HINTS | tr -d ',')"
[ -n "$mwm_decorations" ] && (((mwm_functions & 0x10) == 0 && (mwm_decorations & 0x40) == 0)) ||
  fail "the Event Log asks for a maximise box: $(xprop -id "$eventlog" _MOTIF_WM_HINTS)"
restored_from_menu "$eventlog" l "Event Log"
import -window root "$out/eventlog-restored.png"

# --- Alt+F4 on the options window ends the program with code 0 ---
xdotool windowactivate --sync "$options" 2>/dev/null || xdotool windowfocus --sync "$options"
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after Alt+F4 on the options window"
wait "$app"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code after Alt+F4"
waitfor 5 bash -c '! xdotool search --onlyvisible --name "^Event Log\$"' || fail "the Event Log stayed"

echo "screenshots in $out"
echo "PASS"
