#!/usr/bin/env bash
# The command line of the real program: --help, -h and --version print and end with code 0, and
# any other argument prints the usage on standard error and ends with code 2; none of them opens
# a window or reaches the clock, with a display there to open one on.
#
# usage: cmdline_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

need_tools Xvfb xwininfo
preload_works || { echo "skip: the clock interception library cannot be preloaded here"; exit $SKIP; }
start_display 800x600x24

mkdir -p "$work/app"
cp "$bin/tivanel" "$bin/net" "$work/app/"
printf '[Tivanel 1.00]\r\nAtomic=0\r\nSyncHr=0\r\nSyncMin=0\r\nSyncSec=1\r\n' >"$work/app/Tivanel.ini"
cp "$work/app/Tivanel.ini" "$work/ini-before"

# run NAME EXPECTED_CODE ARGS...: the program with ARGS ends by itself with EXPECTED_CODE; its
# output is in $work/NAME.out and .err.
run() {
  local name=$1 expected=$2
  shift 2
  stderr_log=$work/$name.err
  QT_QPA_PLATFORM=xcb intercepted "$work/app/tivanel" "$@" >"$work/$name.out" 2>"$stderr_log" &
  local app=$!
  pids+=("$app")
  ended "$app" 20 || { kill -9 "$app"; fail "$name: the program did not end by itself (it ran on)"; }
  [ "$code" -eq "$expected" ] || fail "$name: exit code $code, not $expected"
  [ ! -e "$work/clock.log" ] || fail "$name: a clock call was made: $(cat "$work/clock.log")"
  cmp -s "$work/app/Tivanel.ini" "$work/ini-before" || fail "$name: the settings file changed"
}
# has FILE TEXT: FILE holds TEXT.
has() { grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks '$2': $(cat "$1")"; }

for arg in --help -h; do
  # The README the help points to: the package's, unless the program's folder holds one.
  readme=/usr/share/doc/tivanel/README.md
  if [ "$arg" = -h ]; then
    touch "$work/app/README.md"
    readme=$work/app/README.md
  fi
  run "help$arg" 0 "$arg"
  has "$work/help$arg.out" "Usage: tivanel"
  has "$work/help$arg.out" "Settings file: $work/app/Tivanel.ini"
  has "$work/help$arg.out" "standard error"
  has "$work/help$arg.out" "More in man tivanel and $readme"
  [ ! -s "$work/help$arg.err" ] || fail "$arg wrote to standard error: $(cat "$work/help$arg.err")"
  echo "$arg: usage on standard output, code 0"
done

run version 0 --version
has "$work/version.out" "Tivanel 1.00"
has "$work/version.out" "Time page base address: http://"
# (The system-wide file is this machine's to have or not: only without it is the origin known.)
[ -e /etc/tivanel/base-address ] || has "$work/version.out" "(built in)"
echo "--version: version and base address, code 0"

for bad in --frobnicate now -q; do
  run "bad$bad" 2 "$bad"
  has "$work/bad$bad.err" "Usage: tivanel"
  [ ! -s "$work/bad$bad.out" ] || fail "$bad wrote to standard output: $(cat "$work/bad$bad.out")"
  echo "$bad: usage on standard error, code 2"
done

# No window of ours was ever made.
[ -z "$(xwininfo -root -children | grep -i tivanel)" ] || fail "a window of the program is left"
echo PASS
