#!/usr/bin/env bash
# Process-level test of the Debian packages in a fresh Debian 12 root made by mmdebstrap: the
# README's "Install on Debian/Ubuntu" is followed word for word (its command lines are read
# from the README itself, `sudo` left out as the test is root there), then, in that root:
# `tivanel --version`, the site's base address from /etc/tivanel/base-address, the man pages,
# the desktop entries, the service unit, the polkit rule, the page server started as the unit
# starts it, the autostart entry's command (nothing for a user who did not opt in), and the
# installed `tivanel` started by that command as a non-root member of the group `tivanel` on a
# private X display, reading its page from that server at the address of the system-wide file
# with its clock calls intercepted (never performed). Last, a purge while the server runs
# stops it and leaves no file of the packages behind (the group stays).
#
# The root is made with this machine's package sources (the one step that leaves loopback:
# mmdebstrap and apt fetch Debian's packages); everything after runs in a network namespace
# where only loopback is up.
#
# usage: package_e2e.sh TOP INTERCEPT_LIB
set -uo pipefail
top=$1 intercept=$2
SKIP=77
# shellcheck source=tests/support/display.sh
source "$top/tests/support/display.sh"
# shellcheck source=tests/support/preload.sh
source "$top/tests/support/preload.sh"
# shellcheck source=tests/support/apt_sources.sh
source "$top/tests/support/apt_sources.sh"

if [ "${TIVANEL_PACKAGE_ROOT:-}" = "" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "skip: needs root (mmdebstrap's chroot and apt inside it)"; exit $SKIP; }
  for tool in mmdebstrap dpkg-buildpackage lintian unshare ip Xvfb trayer xdotool; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is not installed (scripts/setup)"; exit $SKIP; }
  done
fi

failed=()
# check WHAT CMD...: runs CMD; a failure is reported with its output and the test goes on, so
# that one run shows every check that does not hold.
check() {
  local what=$1
  shift
  if "$@" >"$work/check.out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    sed 's/^/    /' "$work/check.out" | head -n 40
    failed+=("$what")
  fi
}
fail() {
  echo "FAIL: $*"
  exit 1
}
verdict() {
  if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${#failed[@]} check(s): ${failed[*]}"
    exit 1
  fi
  echo PASS
  exit 0
}

# --- outside: build the packages and make the root ---------------------------------------------
if [ "${TIVANEL_PACKAGE_ROOT:-}" = "" ]; then
  work=$(mktemp -d /var/tmp/tivanel-package.XXXXXX)
  chmod 0755 "$work"
  # Mounts of the root are made in a mount namespace that ends with the inner run, so the
  # folder holds no mount by then; --one-file-system all the same.
  trap 'rm -rf --one-file-system "$work"' EXIT
  root=$work/root

  # The section's command lines, in order.
  awk '/^## Install on Debian\/Ubuntu/{on = 1; next} /^## /{on = 0} on' "$top/README.md" |
    sed -n 's/^ \{4,\}\(scripts\/\|sudo \)/\1/p' >"$work/readme-lines"
  grep -q '^scripts/package$' "$work/readme-lines" ||
    fail "the README's section has no 'scripts/package' line: $(cat "$work/readme-lines")"
  echo "the README's lines:"
  sed 's/^/    /' "$work/readme-lines"
  # scripts/ lines run here, in the checkout; sudo lines in the root, as root, from /root
  # (where the packages are copied as build-deb/), with USER the member-to-be.
  # The user is made once `adduser` is there (a dependency of the package); the unit must not
  # be enabled before the README's line enables it.
  {
    echo 'set -ex'
    echo 'cd /root'
    sed -n 's/^sudo //p' "$work/readme-lines" | while IFS= read -r line; do
      case $line in
        *adduser*) echo 'adduser --disabled-password --gecos "" tester >/dev/null'
                   echo 'export USER=tester' ;;
        *systemctl\ enable*)
          echo 'test ! -e /etc/systemd/system/multi-user.target.wants/tivanel-timepage.service'
          # No systemd runs in the root: the line enables the unit but cannot start it (the
          # test starts it as the unit says, further on); that is the one failure allowed.
          printf 'if ! %s 2>/tmp/systemctl.err; then\n' "$line"
          echo '  cat /tmp/systemctl.err; grep -q "has not been booted with systemd" /tmp/systemctl.err'
          echo 'fi'
          continue ;;
      esac
      printf '%s\n' "$line"
    done
  } >"$work/readme-root.sh"

  (cd "$top" && bash -ec "$(grep '^scripts/' "$work/readme-lines")") || fail "scripts/package failed"
  debs=("$top"/build-deb/*.deb)
  [ -e "${debs[0]}" ] || fail "no packages in $top/build-deb"

  # Packages this machine has fetched already are linked into the root's cache (same file
  # system: no copy), so that apt there downloads only what is missing.
  # The root: Debian 12 from this machine's package sources, apt only, with no recommended
  # package, plus the tools the checks need (systemd for its verifier and systemctl, man-db,
  # desktop-file-utils, polkitd). The README's lines run in its customize step; `adduser`
  # comes with the package itself.
  mapfile -t sources < <(binary_package_sources)
  timeout 1200 mmdebstrap --variant=apt --mode=root \
    --aptopt='APT::Install-Recommends "false"' --aptopt='APT::Get::Assume-Yes "true"' \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-include=/usr/share/doc/tivanel*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --include=systemd,man-db,desktop-file-utils,polkitd,dbus \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives"' \
    --setup-hook='cp -al /var/cache/apt/archives/*.deb "$1/var/cache/apt/archives/" 2>/dev/null || true' \
    --customize-hook="mkdir -p \"\$1/root/build-deb\"" \
    --customize-hook="copy-in ${debs[*]} /root/build-deb" \
    --customize-hook="copy-in $work/readme-root.sh /root" \
    --customize-hook='chroot "$1" bash /root/readme-root.sh' \
    bookworm "$root" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 ||
    fail "mmdebstrap or the README's lines in the root failed: $(tail -n 30 "$work/mmdebstrap.log")"
  echo "the root is made; the README's lines ran in it:"
  grep '^+ ' "$work/mmdebstrap.log" | sed 's/^/    /'

  # What the inner run needs in the root: the interception library, and the compiled locale
  # the clock tests run under (the root has only C.UTF-8; same C library as here).
  mkdir -p "$root/usr/local/lib/tivanel-test"
  cp "$intercept" "$root/usr/local/lib/tivanel-test/"
  cp /usr/lib/locale/locale-archive "$root/usr/lib/locale/" 2>/dev/null || true

  TIVANEL_PACKAGE_ROOT=$root TIVANEL_PACKAGE_WORK=$work \
    unshare --net --mount --propagation private -- \
    bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
  exit $?
fi

# --- inside: a network namespace with loopback only, and mounts of our own ---------------------
root=$TIVANEL_PACKAGE_ROOT work=$TIVANEL_PACKAGE_WORK
for fs in dev dev/pts proc sys; do
  mount --bind "/$fs" "$root/$fs" || fail "cannot mount /$fs in the root"
done
lib=/usr/local/lib/tivanel-test/$(basename "$intercept")

# in_root CMD...: CMD in the root as root, with a plain environment.
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
# In the root as the user `tester` with the groups /etc/group gives it (the member added by the
# README's line), every clock call recorded in /tmp/clock.log and never performed, no system
# bus, at UTC under en_GB.UTF-8: `as_tester CMD...`, or `exec chroot "$root" "${tester[@]}"
# CMD...` in a background subshell, so that $! is the program itself.
tester=(setpriv --reuid=tester --regid=tester --init-groups -- env -i
  PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/tester USER=tester LOGNAME=tester
  XDG_RUNTIME_DIR=/tmp/runtime-tester LD_PRELOAD="$lib" TIVANEL_CLOCK_LOG=/tmp/clock.log
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus LC_ALL=en_GB.UTF-8 TZ=UTC)
as_tester() { chroot "$root" "${tester[@]}" "$@"; }
install -d -m 0700 "$root/tmp/runtime-tester"
in_root chown tester:tester /tmp/runtime-tester
: >"$root/tmp/clock.log"
in_root chown tester:tester /tmp/clock.log

# Every process started in the root is ours to end.
cleanup() {
  stop_all
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  wait 2>/dev/null
}
trap cleanup EXIT

# --- the packages as installed -----------------------------------------------------------------
member() {
  in_root id -nG tester | grep -qw tivanel && [ "$(in_root getent group tivanel | cut -d: -f3)" -lt 1000 ]
}
check "the user is a member of the group tivanel, a system group" member
version() {
  local out
  out=$(timeout 20 chroot "$root" "${tester[@]}" /usr/bin/tivanel --version 2>&1)
  echo "$out"
  grep -q "^Tivanel 1\.00" <<<"$out" && [ ! -s "$root/tmp/clock.log" ]
}
check "tivanel --version says Tivanel 1.00 and ends without a clock call" version

# The site's base address, for every user, from one file read at start: a line that is no
# address is reported with the file's name and the built-in address stands.
site_file() { mkdir -p "$root/etc/tivanel" && printf '%s\n' "$1" >"$root/etc/tivanel/base-address"; }
site_address() {
  local out
  site_file 'time.example.org' || return 1
  out=$(timeout 20 chroot "$root" "${tester[@]}" /usr/bin/tivanel --version 2>&1)
  echo "$out"
  grep -qx 'Time page base address: http://127.0.0.1:8123 (built in)' <<<"$out" &&
    grep -qx "/etc/tivanel/base-address: 'time.example.org' does not begin with http:// or https://; the built-in address http://127.0.0.1:8123 is used" <<<"$out" ||
    return 1
  # The page server answers on every loopback address: the program's run below reads it here.
  site_file http://127.0.0.2:8123 || return 1
  out=$(timeout 20 chroot "$root" "${tester[@]}" /usr/bin/tivanel --version 2>&1)
  echo "$out"
  grep -qx 'Time page base address: http://127.0.0.2:8123 (from /etc/tivanel/base-address)' <<<"$out"
}
check "tivanel --version: the address of /etc/tivanel/base-address, or why not and the built-in one" site_address
layout() {
  [ "$(in_root readlink -f /usr/bin/tivanel)" = /usr/lib/tivanel/tivanel ] &&
    as_tester /usr/lib/tivanel/net --help >/dev/null && ! as_tester sh -c 'command -v net'
}
# The program takes its folder from the real path of its executable (/proc/self/exe), and runs
# the `net` of that folder: through the link it is /usr/lib/tivanel (the running program's exe
# is checked below).
check "tivanel is a link to /usr/lib/tivanel/tivanel, net runs beside it and is not on the PATH" layout
manpages() {
  in_root man -w tivanel | grep -qx /usr/share/man/man1/tivanel.1.gz &&
    in_root man -w tivanel-timepage | grep -qx /usr/share/man/man1/tivanel-timepage.1.gz
}
check "man -w finds both man pages" manpages
quiet() { # quiet CMD...: CMD succeeds and says nothing
  local out
  out=$("$@" 2>&1) && [ -z "$out" ] || { echo "$out"; return 1; }
}
check "desktop-file-validate: the menu entry and the autostart entry" \
  quiet in_root desktop-file-validate /usr/share/applications/tivanel.desktop /etc/xdg/autostart/tivanel.desktop
check "the icon is in the hicolor theme" test -s "$root/usr/share/icons/hicolor/scalable/apps/tivanel.svg"
unit=/lib/systemd/system/tivanel-timepage.service
check "systemd-analyze verify: the unit" quiet in_root systemd-analyze verify "$unit"
# (That it was not enabled before the README's line is checked where that line ran.)
not_started() { ! grep -q 'deb-systemd-invoke' "$root/var/lib/dpkg/info/tivanel-timepage.postinst"; }
check "the installation does not start the service" not_started

# polkitd parses the rules of /usr/share/polkit-1/rules.d at start: on a private bus in the
# root, its log must count our rule among those it ran, with no error.
polkit_parsed() {
  in_root mkdir -p /run/dbus
  in_root dbus-daemon --system --fork --nopidfile --address=unix:path=/run/dbus/private-test || return 1
  chroot "$root" env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/private-test \
    /usr/lib/polkit-1/polkitd >"$work/polkitd.log" 2>&1 &
  pids+=($!)
  waitfor 20 grep -q 'Finished loading, compiling and executing' "$work/polkitd.log"
  cat "$work/polkitd.log"
  # (Without logind in the root it also says "Error getting login monitor": not about rules.)
  grep -q 'Finished loading, compiling and executing' "$work/polkitd.log" &&
    ! grep -Eq 'Error (compiling|evaluating)|[A-Za-z]+Error: ' "$work/polkitd.log"
}
check "polkitd loads the rule without an error" polkit_parsed
check "the rule grants set-time only, to active local members of tivanel" \
  grep -Pzq 'action\.id == "org\.freedesktop\.timedate1\.set-time" &&\s+subject\.local && subject\.active && subject\.isInGroup\("tivanel"\)\) \{\s+return polkit\.Result\.YES;\s+\}\s+\}\);' \
  "$root/usr/share/polkit-1/rules.d/50-tivanel.rules"

# --- the page server, started as its unit starts it --------------------------------------------
# ExecStart with the options of the EnvironmentFile, as a user of its own (the unit's
# DynamicUser), with no capability.
exec_start=$(sed -n 's/^ExecStart=//p' "$root$unit")
env_file=$(sed -n 's/^EnvironmentFile=-\?//p' "$root$unit")
start_unit() {
  { exec chroot "$root" setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- \
    bash -c "set -a; . $env_file; set +a; exec $exec_start"; } >"$work/timepage.log" 2>&1 &
  pids+=($!)
  waitfor 10 port_answers 8123 || fail "the page server did not answer on 8123: $(cat "$work/timepage.log")"
}
start_unit

# http_get PATH: the server's whole answer to a GET of PATH (HTTP/1.0, it closes).
http_get() {
  exec 3<>/dev/tcp/127.0.0.1/8123 || return 1
  printf 'GET %s HTTP/1.0\r\n\r\n' "$1" >&3
  timeout 5 cat <&3
  exec 3<&-
}
# Listening on the README's 0.0.0.0, it names addresses a client can use, never 0.0.0.0.
client_addresses() {
  cat "$work/timepage.log"
  grep -q 'serving every address of this host on port 8123' "$work/timepage.log" &&
    grep -qF 'http://127.0.0.1:8123/cgi-bin/userc.pl?20' "$work/timepage.log" &&
    ! grep -q '0\.0\.0\.0' "$work/timepage.log"
}
check "the server on the README's 0.0.0.0:8123 prints the addresses a client can use" client_addresses
home_page() {
  local a
  a=$(http_get /) || return 1
  echo "$a"
  grep -q "^HTTP/1.[01] 200" <<<"$a" && grep -qi "^Cache-Control: no-store" <<<"$a" &&
    grep -q "tivanel-timepage" <<<"$a" && grep -q 'href="/cgi-bin/userc.pl?20"' <<<"$a" &&
    grep -Eq "GMT\+0: [0-9]{2}/[0-9]{2}/[0-9]{2}, [0-9]{2}:[0-9]{2}:[0-9]{2}" <<<"$a"
}
check "its home page names it, shows the time and links the page, never cached" home_page

# --- the installed program, as the member, on a private display --------------------------------
start_display
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || fail "cannot share the X sockets with the root"
start_tray
tester+=(DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb)

# The autostart entry's command, as the session runs it at login: for a user who did not opt in
# (no member of tivanel, no settings saved) it ends at once and shows nothing; for one who saved
# the options once it starts the program.
autostart=$(sed -n 's/^Exec=//p' "$root/etc/xdg/autostart/tivanel.desktop")
in_root adduser --disabled-password --gecos "" outsider >/dev/null || fail "cannot add the user outsider"
install -d -m 0700 "$root/tmp/runtime-outsider"
in_root chown outsider:outsider /tmp/runtime-outsider
outsider=(setpriv --reuid=outsider --regid=outsider --init-groups -- env -i
  PATH=/usr/local/bin:/usr/bin:/bin HOME=/home/outsider USER=outsider LOGNAME=outsider
  XDG_RUNTIME_DIR=/tmp/runtime-outsider LD_PRELOAD="$lib" TIVANEL_CLOCK_LOG=/tmp/clock-outsider.log
  DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus LC_ALL=en_GB.UTF-8 TZ=UTC
  DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb)
nothing_at_login() {
  local out code
  # (Had it started the program, the program would still run when the time is up: 124.)
  out=$(timeout 20 chroot "$root" "${outsider[@]}" $autostart 2>&1)
  code=$?
  echo "exit code $code; said: $out"
  [ $code -eq 0 ] && [ -z "$out" ]
}
check "the autostart entry's command starts nothing for a user who did not opt in" nothing_at_login
started_after_saving() {
  local pid ok=1
  in_root install -d -o outsider -g outsider /home/outsider/.config/tivanel || return 1
  printf '[Tivanel 1.00]\r\nSyncHr=24\r\n' >"$root/home/outsider/.config/tivanel/Tivanel.ini"
  { exec chroot "$root" "${outsider[@]}" $autostart; } 2>"$work/outsider.err" &
  pid=$!
  pids+=("$pid")
  runs() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$root/usr/lib/tivanel/tivanel" ]; }
  waitfor 10 runs "$pid" && ok=0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -rf "$root/home/outsider/.config/tivanel"
  return $ok
}
check "the autostart entry's command starts the program for a user who saved its options" \
  started_after_saving

# The member: the autostart entry's command starts the program.
{ exec chroot "$root" "${tester[@]}" $autostart; } 2>"$work/stderr" &
app=$!
pids+=("$app")
# The interception library must be in the program before it can reach a clock call (its first
# run comes a second after start at the earliest).
proven_preloaded "$app" "$root/usr/lib/tivanel/tivanel" "$lib"
echo "ok: the autostart entry's command starts the program for a member of tivanel"
runs_as_member() {
  local uid gid
  uid=$(in_root id -u tester) gid=$(in_root getent group tivanel | cut -d: -f3)
  grep -Eq "^Uid:\s+$uid\s" "/proc/$app/status" && grep -Eq "^Groups:.*\b$gid\b" "/proc/$app/status"
}
check "the program runs as tester, with the group tivanel" runs_as_member

waitfor 30 grep -q 'Current time at http://127.0.0.2:8123 is ' "$work/stderr" ||
  fail "no status line of the first run: $(cat "$work/stderr")"
waitfor 10 grep -q '^clock_settime' "$root/tmp/clock.log" || fail "the clock was not set (intercepted)"
page_clock() {
  local line d t day month year want got
  line=$(grep -o 'Current time at http://127.0.0.2:8123 is .*' "$work/stderr" | head -n 1)
  read -r d t <<<"${line##* is }"
  IFS=/ read -r day month year <<<"$d"
  want=$(($(date -u -d "$year-$month-$day $t" +%s) + 1))
  got=$(awk '/^clock_settime/{split($2, a, "."); print a[1]; exit}' "$root/tmp/clock.log")
  echo "page said $d $t; clock set to $got, expected $want"
  [ "$got" = "$want" ]
}
check "the installed program set the clock (intercepted) to the page at the system file's address + 1 s" page_clock
cleanup
# The site's file is the admin's, not the package's (a purge leaves it): the test takes it away.
rm -r "$root/etc/tivanel"

# --- purge, with the server running as its unit runs it ---------------------------------------
start_unit

in_root dpkg -L tivanel tivanel-timepage | sort -u >"$work/ours"
in_root apt-get purge tivanel tivanel-timepage >"$work/purge.log" 2>&1 ||
  fail "apt-get purge failed: $(tail -n 20 "$work/purge.log")"
left_behind() {
  local f left=0
  while read -r f; do
    [ -e "$root$f" ] || [ -L "$root$f" ] || continue
    [ -d "$root$f" ] && continue # shared folders such as /usr/bin, and /lib -> usr/lib
    echo "left: $f"
    left=1
  done <"$work/ours"
  # Anything else named after us outside the member's home, the test's own files and man's
  # cache of formatted pages (made when a page is read, cleaned by man-db itself).
  find "$root" -xdev \( -path "$root/home" -o -path "$root/root" -o -path "$root/tmp" \
    -o -path "$root/usr/local/lib/tivanel-test" -o -path "$root/proc" \
    -o -path "$root/var/cache/man" \) -prune -o \
    -name '*tivanel*' -print | sed "s|^$root|left: |" | grep . && left=1
  [ $left -eq 0 ]
}
check "purge leaves no file of the packages" left_behind
# Nothing runs from the deleted programs: the server was stopped before its files went.
nothing_running() {
  local p left=0
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
    echo "still running: ${p#/proc/} $(readlink "$p/exe")"
    left=1
  done
  [ $left -eq 0 ] && port_free 8123
}
check "purge with the server running leaves no process" nothing_running
check "the group tivanel stays after the purge" in_root getent group tivanel
verdict
