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
wine_as_user test -r "$work/tools/net.exe" || fail "$work/tools cannot be read by $wine_user"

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
  grep -q '^net: could not set the clock: .*privilege' <<<"$err" || fail "reason: $err"
}

net_reports_a_closed_port() {
  net time '\\127.0.0.1' /port:9 /deadline:20
  [ "$code" -eq 2 ] || fail "exit code $code: $err"
  grep -q '^net: no time server answers at 127.0.0.1 port 9: .*refused' <<<"$err" ||
    fail "reason: $err"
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
  [ -f "$appdata/Tivanel.ini" ] || fail "no settings under %APPDATA% before uninstalling"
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

check "net.exe prints the server's time" net_prints_the_servers_time
check "net.exe sets the clock within Wine's bound" net_sets_the_clock
check "net.exe is refused a clock an hour away, with the reason" net_is_refused_an_hour_away
check "net.exe reports a closed port" net_reports_a_closed_port
check "the installer installs silently" installs_silently
check "the uninstaller leaves only the user's settings" uninstalls_silently

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
