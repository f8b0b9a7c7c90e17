#!/usr/bin/env bash
# End-to-end test of Tivanel for Windows under Wine, on a private X display and in a network
# namespace of its own, every Windows program run as an unprivileged user (scripts/lib-windows.sh)
# in a fresh prefix. Wine never steps this machine's clock: it accepts a clock set only within
# half a second of the time it already has (SetSystemTime and SetLocalTime alike; anything else
# fails with error 1314, "A required privilege is not held by the client").
#   - net.exe (the tests' stand-in for Windows' own `net time`) against chronyd -x on loopback:
#     the time printed, the clock set (within the bound), a set an hour away refused with the
#     reason, a closed port reported;
#   - the installer, silently (/S /AUTOSTART): the files, the Start-menu entry, the entry in the
#     installed programs, the start at sign-in;
#   - the installed Tivanel.exe with its folder closed to the user, as Program Files is: settings
#     under %APPDATA%\Tivanel, its icon in the notification area, the page of tivanel-timepage
#     read and the clock set through SetLocalTime (a page read three quarters into its second,
#     so that the program's set lands within the bound), an hour's offset refused with the
#     reason in the Event Log, the local-server path through cmd and net.exe against chronyd;
#     Exit leaves no process and no temporary file;
#   - the portable zip: settings beside Tivanel.exe;
#   - the uninstaller, silently: nothing left but the user's settings.
# Ends with "N passed, N failed".
#
# usage: wine_e2e.sh WIN_BIN PACKAGES [LINUX_BIN]
#   WIN_BIN   the Windows build's bin folder (net.exe)
#   PACKAGES  the folder with Tivanel-<version>-setup.exe and Tivanel-<version>-portable.zip
#   LINUX_BIN the Linux build's bin folder (tivanel-timepage, net, the test servers); default
#             build/bin of this tree
set -uo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
[ $# -ge 2 ] || { echo "usage: wine_e2e.sh WIN_BIN PACKAGES [LINUX_BIN]" >&2; exit 2; }
win_bin=$(realpath "$1") packages=$(realpath "$2") bin=$(realpath -m "${3:-$top/build/bin}")
# shellcheck source=tests/e2e/lib.sh
source "$top/tests/e2e/lib.sh"

need_tools wine wineserver Xvfb xdotool xwininfo unzip setpriv
for program in tivanel-timepage net tivanel_offset_time_server tivanel_timed_relay; do
  [ -x "$bin/$program" ] || {
    echo "skip: $bin/$program is missing (build the Linux tree first: scripts/build)"
    exit $SKIP
  }
done
command -v chronyd >/dev/null || [ -x /usr/sbin/chronyd ] ||
  { echo "skip: chronyd is not installed"; exit $SKIP; }
setup=$(ls "$packages"/Tivanel-*-setup.exe 2>/dev/null | head -n 1)
zip=$(ls "$packages"/Tivanel-*-portable.zip 2>/dev/null | head -n 1)
[ -f "$setup" ] && [ -f "$zip" ] || fail "no installer or zip in $packages"
[ -f "$win_bin/net.exe" ] || fail "no net.exe in $win_bin"

export TIVANEL_WINE_DIR=$work/wine
# shellcheck source=scripts/lib-windows.sh
source "$top/scripts/lib-windows.sh"
trap 'wine_env wineserver -k 2>/dev/null; cleanup' EXIT

# --- the peers on loopback, and the display --------------------------------------------------
need_port 123 "NTP, asked by net.exe" udp
need_port 8123 "the build-time base address"
start_chronyd 123
waitfor 10 chrony_answers 123 || fail "chronyd did not answer: $(cat "$work/chrony/log")"
# tivanel-timepage behind a relay that passes each request on three quarters into a second.
start_timepage 8124
"$bin/tivanel_timed_relay" 8123 8124 750 300 >>"$work/relay.log" 2>&1 &
pids+=($!)
waitfor 10 port_answers 8123 || fail "the relay did not start"
exec {hour_fd}< <(exec "$bin/tivanel_offset_time_server" 0 3600 300)
pids+=($!)
read -r -t 10 -u "$hour_fd" hour_port || fail "the time server an hour ahead did not start"
start_display
start_tray
export TZ=UTC

# --- Wine, as the unprivileged user ---------------------------------------------------------
wine_prepare || fail "no Wine prefix"
drive_c=$wine_dir/prefix/drive_c
installed=$drive_c/Program\ Files/Tivanel
appdata=$drive_c/users/$wine_user/AppData/Roaming/Tivanel

mkdir -p "$work/tools"
cp "$win_bin/net.exe" "$work/tools/"
wine_env test -r "$work/tools/net.exe" || fail "$work/tools cannot be read by $wine_user"

passed=0 failed=0
# check NAME FUNCTION: runs a case in a subshell of its own (its `fail` ends only the case).
check() {
  local name=$1
  shift
  if ("$@"); then
    passed=$((passed + 1))
    echo "PASS: $name"
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
  fi
}

# net ARGS...: net.exe under Wine; sets `code`, `out` (lines without their CR) and `err`.
net() {
  local raw
  raw=$(wine_env wine "$work/tools/net.exe" "$@" 2>"$work/net.err")
  code=$?
  out=$(tr -d '\r' <<<"$raw")
  err=$(tr -d '\r' <"$work/net.err")
  # Every line ends with CR LF, as Windows programs write them.
  [ -z "$raw" ] || [ "$(grep -c $'\r$' <<<"$raw")" -eq "$(wc -l <<<"$raw")" ] ||
    fail "net.exe wrote lines without CR LF: $(od -c <<<"$raw" | head -n 5)"
}

# "Current time at \\SERVER is d/m/yyyy h:mm:ss" within five seconds of now (UTC here).
printed_time_is_now() {
  local when
  when=$(sed -n 's|^Current time at \\\\127\.0\.0\.1 is \([0-9/]*\) \([0-9:]*\)$|\1 \2|p' <<<"$1")
  [ -n "$when" ] || return 1
  IFS='/ ' read -r d m y t <<<"$when"
  local at
  at=$(date -u -d "$y-$m-$d $t" +%s) || return 1
  [ $((at - $(date +%s))) -le 5 ] && [ $(($(date +%s) - at)) -le 5 ]
}

net_prints_the_servers_time() {
  net time '\\127.0.0.1'
  [ "$code" -eq 0 ] || fail "exit code $code: $err"
  [ "$(sed -n 2,3p <<<"$out")" = $'\nThe command completed successfully.' ] || fail "printed: $out"
  printed_time_is_now "$(head -n 1 <<<"$out")" || fail "not the time now: $out"
  [ -z "$err" ] || fail "standard error: $err"
}

# chronyd serves this machine's clock: the set lands within Wine's bound and succeeds.
net_sets_the_clock() {
  net time '\\127.0.0.1' /set /yes
  [ "$code" -eq 0 ] || fail "exit code $code: $err"
  printed_time_is_now "$(head -n 1 <<<"$out")" || fail "not the time now: $out"
}

net_is_refused_an_hour_away() {
  net time '\\127.0.0.1' "/port:$hour_port" /set /yes
  [ "$code" -eq 3 ] || fail "exit code $code: $err"
  [ -z "$out" ] || fail "standard output after a refusal: $out"
  grep -q '^net: could not set the clock: .*[Pp]rivilege' <<<"$err" || fail "reason: $err"
}

net_reports_a_closed_port() {
  net time '\\127.0.0.1' /port:9 /deadline:20
  [ "$code" -eq 2 ] || fail "exit code $code: $err"
  grep -q '^net: no time server answers at 127.0.0.1 port 9: .*refused' <<<"$err" ||
    fail "reason: $err"
}

# As the program runs it: through cmd, which must find net.exe before Wine's own `net` (that
# one has no `time`, prints its usage and exits 0).
cmd_finds_net_exe() {
  local said
  said=$(wine_env wine cmd /c 'net time \\127.0.0.1' 2>&1 | tr -d '\r')
  grep -q '^Current time at \\\\127\.0\.0\.1 is ' <<<"$said" || fail "cmd ran another net: $said"
}

# reg_value KEY NAME: the data of a registry value ("" when it does not exist).
reg_value() {
  wine_env wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v n="$2" '$1 == n { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tivanel'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
start_menu=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Tivanel.lnk

# The files the zip holds, below its Tivanel/ folder: what the installer must install, too.
unzip -Z1 "$zip" | sed -n 's|^Tivanel/\(.*[^/]\)$|\1|p' | LC_ALL=C sort >"$work/shipped"

installs_silently() {
  wine_env timeout 120 wine "$setup" /S /AUTOSTART || fail "the installer failed"
  wine_env wineserver --wait
  (cd "$installed" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
  diff <(echo Uninstall.exe | cat - "$work/shipped" | LC_ALL=C sort) "$work/installed" ||
    fail "the installed files differ from the zip's (and Uninstall.exe)"
  [ -f "$start_menu" ] || fail "no Start-menu entry"
  local name want
  for name in DisplayName:Tivanel Publisher:Tivanel "DisplayVersion:$(basename "$setup" | cut -d- -f2)" \
    'InstallLocation:C:\Program Files\Tivanel' \
    'UninstallString:"C:\Program Files\Tivanel\Uninstall.exe"'; do
    want=${name#*:}
    [ "$(reg_value "$uninstall_key" "${name%%:*}")" = "$want" ] ||
      fail "${name%%:*} is '$(reg_value "$uninstall_key" "${name%%:*}")', not '$want'"
  done
  [ "$(reg_value "$run_key" Tivanel)" = '"C:\Program Files\Tivanel\Tivanel.exe"' ] ||
    fail "no start at sign-in: '$(reg_value "$run_key" Tivanel)'"
}

# What is left once the uninstaller has run: the user's settings only.
uninstalls_silently() {
  local uninstaller=C:\\Program\ Files\\Tivanel\\Uninstall.exe
  chmod u+w "$installed" # as an administrator may
  # The installed program's settings (the portable case took those OK wrote away).
  [ -f "$appdata/Tivanel.ini" ] || write_settings "$appdata/Tivanel.ini" Atomic=1
  cp "$appdata/Tivanel.ini" "$work/settings-before"
  # The uninstaller runs a copy of itself from the temporary folder and returns at once.
  wine_env timeout 120 wine "$uninstaller" /S || fail "the uninstaller failed"
  wine_env timeout 120 wineserver --wait || fail "the uninstaller did not end"
  [ ! -e "$installed" ] || fail "left in Program Files: $(cd "$installed" && find . | head)"
  [ ! -e "$start_menu" ] || fail "the Start-menu entry is left"
  [ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "the installed programs still list it"
  [ -z "$(reg_value "$run_key" Tivanel)" ] || fail "it still starts at sign-in"
  cmp -s "$work/settings-before" "$appdata/Tivanel.ini" || fail "the user's settings were touched"
}

# --- the program -----------------------------------------------------------------------------
temp=$drive_c/users/$wine_user/Temp
settings_header=$'[Tivanel 1.00]\r\n'
# Qt's own variables reach a Windows program only under Wine's prefixed names: the Event Log's
# lines on standard error, as on Linux.
export WINEQT_FORCE_STDERR_LOGGING=1
# net.exe found by cmd before Wine's own `net`: WINEPATH comes first in the PATH of Windows
# programs.
WINEPATH=$(wine_env wine winepath -w "$work/tools" 2>/dev/null | tr -d '\r')
export WINEPATH

# write_settings FILE LINES...: a settings file with the header and LINES, owned by the Wine
# user.
write_settings() {
  local file=$1
  shift
  wine_env mkdir -p "$(dirname "$file")"
  printf '%s' "$settings_header" "${@/%/$'\r\n'}" | wine_env tee "$file" >/dev/null
}

tivanel_processes() { pgrep -u "$wine_user" -f 'Tivanel\.exe' || true; }
no_tivanel() { [ -z "$(tivanel_processes)" ]; }

# start_tivanel EXE: the program under Wine, its standard error in $work/app.err, what %TEMP%
# held before it in $work/temp-before; returns once its icon is in the tray.
start_tivanel() {
  stderr_log=$work/app.err
  : >"$stderr_log"
  no_tivanel || fail "a Tivanel.exe is running already"
  ls -A "$temp" >"$work/temp-before"
  "${wine_cmd[@]}" wine "$1" 2>>"$stderr_log" &
  local started=$!
  waitfor 60 icon_or_gone "$started"
  kill -0 "$started" 2>/dev/null || fail "Tivanel.exe ended at start"
  icon_in_tray || fail "no icon in the tray"
}
icon_or_gone() { icon_in_tray || ! kill -0 "$1" 2>/dev/null; }

# logged PATTERN SECONDS: a line of the Event Log (on standard error) matches PATTERN in time.
logged() { waitfor "$2" grep -q -- "$1" "$stderr_log"; }

# The icon's centre on the screen.
icon_centre() {
  xwininfo -id "$(tray_slot)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x + int(w / 2), y + int(h / 2)}'
}

# menu_key KEY: opens the tray menu with a right click on the icon and picks an item by its
# underlined letter. The first click after a window of ours came or went can be spent on the
# hand-over of the pointer: try again, as a person would, until CHECK... holds.
menu_key() {
  local key=$1 x y
  shift
  read -r x y <<<"$(icon_centre)"
  for _ in 1 2 3; do
    xdotool mousemove "$x" "$y" click 3
    sleep 1
    xdotool key "$key"
    waitfor 5 "$@" && return 0
  done
  return 1
}

# exit_tivanel: Exit from the tray menu ends every process of the program, and leaves nothing
# new in %TEMP%.
exit_tivanel() {
  menu_key x no_tivanel || fail "Exit did not end the program: $(tivanel_processes)"
  waitfor 10 no_tray_icons || fail "the icon stayed in the tray"
  ls -A "$temp" | LC_ALL=C comm -13 <(LC_ALL=C sort "$work/temp-before") <(LC_ALL=C sort) >"$work/temp-new"
  [ ! -s "$work/temp-new" ] || fail "left in %TEMP%: $(cat "$work/temp-new")"
}

# The program ends however a case ends.
stop_tivanel() {
  local p
  for p in $(tivanel_processes); do kill "$p" 2>/dev/null; done
  waitfor 10 no_tivanel
}

page_line='Current time at http://127.0.0.1:8123 is '
exe=$installed/Tivanel.exe

# Installed in Program Files, which users cannot write (Wine has no such permissions: the
# folder is closed with Unix ones): the settings live under %APPDATA%\Tivanel. The page is read
# three quarters into its second, so the set (the page plus one second) is a quarter of a
# second ahead: within Wine's bound, accepted.
installed_sets_the_clock_from_the_page() {
  trap stop_tivanel EXIT
  chmod a-w "$installed"
  write_settings "$appdata/Tivanel.ini" Atomic=1 OffsetHr=0 OffsetMin=0 OffsetSec=0
  start_tivanel "$exe"
  logged "$page_line" 30 || fail "no status line of the first run"
  sleep 2
  ! grep -q 'Unable to' "$stderr_log" || fail "the run failed: $(grep 'Unable to' "$stderr_log")"
  [ ! -e "$installed/Tivanel.ini" ] || fail "settings were written in Program Files"
  exit_tivanel
}

# An hour's offset, read from %APPDATA%: Wine refuses the set, and the Event Log says why.
installed_names_the_refusal() {
  trap stop_tivanel EXIT
  write_settings "$appdata/Tivanel.ini" Atomic=1 OffsetHr=1 OffsetMin=0 OffsetSec=0
  start_tivanel "$exe"
  logged 'Unable to set the clock: .*[Pp]rivilege' 30 ||
    fail "no refusal with its reason in the Event Log"
  exit_tivanel
}

# The local server: cmd runs `net time \\127.0.0.1 /set /yes`, found in WINEPATH, against
# chronyd. net's set is within the bound; the program's own second set (the clock read back
# plus one second) lands anywhere in the next second, so a refusal is allowed but must say why.
installed_syncs_with_the_local_server() {
  trap stop_tivanel EXIT
  write_settings "$appdata/Tivanel.ini" Atomic=0 Server=127.0.0.1
  start_tivanel "$exe"
  logged 'Current time at \\*127.0.0.1 is ' 60 || fail "no status line from net.exe"
  sleep 2
  if grep -q 'Unable to' "$stderr_log"; then
    grep -q 'Unable to set the clock: .*[Pp]rivilege' "$stderr_log" ||
      fail "the run failed: $(grep 'Unable to' "$stderr_log")"
  fi
  exit_tivanel
}

# Unpacked where the user may write: the settings (an hour's offset) read from beside
# Tivanel.exe, nothing under %APPDATA%.
portable_keeps_its_settings_beside_it() {
  trap stop_tivanel EXIT
  chmod u+w "$installed"
  rm -rf "$appdata"
  local folder=$work/portable
  mkdir "$folder"
  [ "$(id -u)" -ne 0 ] || chown "$wine_user:" "$folder"
  wine_env unzip -q "$zip" -d "$folder" || fail "cannot unpack the zip"
  write_settings "$folder/Tivanel/Tivanel.ini" Atomic=1 OffsetHr=1 OffsetMin=0 OffsetSec=0
  start_tivanel "$folder/Tivanel/Tivanel.exe"
  logged 'Unable to set the clock: .*[Pp]rivilege' 30 ||
    fail "the settings beside Tivanel.exe were not read (no refusal of the hour's offset)"
  [ ! -e "$appdata" ] || fail "the portable program wrote under %APPDATA%"
  exit_tivanel
}

check "net.exe prints the server's time" net_prints_the_servers_time
check "net.exe sets the clock within Wine's bound" net_sets_the_clock
check "net.exe is refused a clock an hour away, with the reason" net_is_refused_an_hour_away
check "net.exe reports a closed port" net_reports_a_closed_port
check "cmd finds net.exe before Wine's own net" cmd_finds_net_exe
check "the installer installs silently" installs_silently
check "installed: the page read, the clock set within the bound" installed_sets_the_clock_from_the_page
check "installed: an hour away refused, the reason in the Event Log" installed_names_the_refusal
check "installed: the local server through cmd and net.exe" installed_syncs_with_the_local_server
check "portable: the settings beside Tivanel.exe" portable_keeps_its_settings_beside_it
check "the uninstaller leaves only the user's settings" uninstalls_silently

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
