#!/usr/bin/env bash
# The real program under LC_ALL=C.UTF-8 (no regional settings of its own) on a day of the month
# that could pass for a month: the first sync run sets the clock (intercepted, never
# performed) to the page's date, not to one that repeats the day.
#
# usage: locale_e2e.sh BIN_DIR INTERCEPT_LIB OUT_DIR   (TIVANEL_FIXED_PAGE: the page server)
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/stderr

locale -a 2>/dev/null | grep -qi '^C\.utf-\?8$' || { echo "skip: no C.UTF-8 locale"; exit $SKIP; }
preload_works || fail "the clock interception library cannot be preloaded"

# The page the program is built to read, at a fixed date: the 5th of March 2007.
need_port 8123 "the build-time base address"
"$TIVANEL_FIXED_PAGE" 8123 '05/03/07, 15:22:10' 120 >"$work/page.out" 2>&1 &
pids+=($!)
waitfor 10 grep -q ready "$work/page.out" || fail "the page server did not start: $(cat "$work/page.out")"

# The program, copied into a folder of its own, off screen; its first run comes a second after
# start.
cp "$bin/tivanel" "$bin/net" "$work/"
test_locale=C.UTF-8 QT_QPA_PLATFORM=offscreen intercepted "$work/tivanel" 2>"$work/stderr" &
app=$!
pids+=("$app")
proven_intercepted "$app" "$work/tivanel"

waitfor 20 grep -q '^clock_settime' "$work/clock.log" 2>/dev/null ||
  fail "the clock was not set; clock calls: $(cat "$work/clock.log" 2>/dev/null)"
got=$(awk '/^clock_settime/{split($2, a, "."); print a[1]; exit}' "$work/clock.log")
# The program runs at UTC: the page's time plus one second.
want=$(date -u -d '2007-03-05 15:22:11' +%s)
[ "$got" = "$want" ] ||
  fail "clock set to $(date -u -d "@$got" '+%F %T'), expected 2007-03-05 15:22:11"
grep -q 'Current time at http://127.0.0.1:8123 is 05/03/2007 15:22:10' "$work/stderr" ||
  fail "no status line of the run"
echo "PASS: under C.UTF-8 the 5th of March stays the 5th of March"
