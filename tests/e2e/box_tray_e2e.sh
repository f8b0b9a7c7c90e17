#!/usr/bin/env bash
# While a message box of the program is open, the tray menu still opens and Exit still ends the
# program (code 0, icon gone). The box here is the home-page warning: no web browser can be
# found on this PATH.
#
# usage: box_tray_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

need_tools Xvfb trayer xdotool xwininfo
start_display 800x600x24
start_tray

# Scheduled runs every 24 h only: the first one does not start at all.
mkdir -p "$work/app"
cp "$bin/tivanel" "$bin/net" "$work/app/"
printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$work/app/Tivanel.ini"
QT_QPA_PLATFORM=xcb intercepted env PATH=/nonexistent "$work/app/tivanel" 2>"$stderr_log" &
app=$!
pids+=("$app")
waitfor 10 icon_in_tray || fail "no icon in the tray"

# "Visit ..." on the menu: the warning box opens and stays open.
open_menu
xdotool key Down Down Down Down Return # the item has no mnemonic
waitfor 5 xdotool search --onlyvisible --name '^Warning$' || fail "the warning box did not open"

# The menu opens over it, and Exit ends the program.
open_menu
xdotool key x
ends_cleanly "$app" "Exit while the box is open"
echo PASS
