# shellcheck shell=bash disable=SC2154
# (SC2154: $work and $tray come from the sourcing script and start_tray.)
# Display fixtures of the process-level tests and the bench (sourced): on top of the private
# display and tray host of scripts/lib.sh, the icons in the tray and a window manager.

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# Icons embedded in the tray host: children of its panel other than its 1 x 1 placeholder.
tray_icons() {
  xwininfo -children -id "$tray" | awk '/^ +0x[0-9a-f]+ / && $0 !~ / 1x1[+-]/{n++} END{print n + 0}'
}
no_tray_icons() { [ "$(tray_icons)" -eq 0 ]; }

# start_openbox: the openbox window manager on $DISPLAY with its stock configuration (Alt+F4
# closes a window, new windows take the focus); returns once it manages the screen.
start_openbox() {
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  pids+=($!)
  waitfor 10 wm_running || fail "openbox did not start: $(cat "$work/openbox.log" 2>/dev/null)"
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
