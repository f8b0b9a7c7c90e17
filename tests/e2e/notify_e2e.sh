#!/usr/bin/env bash
# End-to-end test of the notifications: the real program (offscreen) syncs from a local server
# every second, on a private session bus where a small stand-in notification service records
# every Notify call. While nothing answers on port 123 every run fails, yet one notification
# says so, with net's reason; once chronyd -x answers, one notification says it works again.
# Then the service leaves the bus and the server stops: the program runs on and logs the
# failure. The clock calls are intercepted, never performed.
#
# usage: notify_e2e.sh BIN_DIR INTERCEPT_LIB
set -uo pipefail
bin=$1 intercept=$2
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
stderr_log=$work/app/stderr
notes=$work/notes

[ -x "${TIVANEL_FAKE_NOTIFICATIONS:-}" ] || { echo "skip: the stand-in notification service was not built"; exit $SKIP; }
command -v chronyd >/dev/null || [ -x /usr/sbin/chronyd ] ||
  { echo "skip: chronyd is not installed"; exit $SKIP; }
preload_works || fail "the clock interception library cannot be preloaded"
need_port 123 "NTP, asked by net" udp

start_private_bus
DBUS_SESSION_BUS_ADDRESS=$bus_address "$TIVANEL_FAKE_NOTIFICATIONS" "$notes" \
  >"$work/notes.out" 2>"$work/notes.log" &
service=$!
pids+=("$service")
waitfor 10 bus_has org.freedesktop.Notifications ||
  fail "the stand-in notification service did not take its name: $(cat "$work/notes.log")"

# A run every second (interval 0:0:1), from the local server, no offset.
mkdir -p "$work/app"
cp "$bin/tivanel" "$bin/net" "$work/app/"
printf '[Tivanel 1.00]\r\nAtomic=0\r\nServer=127.0.0.1\r\nSyncHr=0\r\nSyncMin=0\r\nSyncSec=1\r\nOffsetHr=0\r\nOffsetMin=0\r\nOffsetSec=0\r\nBeepFail=0\r\nBeepSuccess=0\r\n' \
  >"$work/app/Tivanel.ini"
DBUS_SESSION_BUS_ADDRESS=$bus_address QT_QPA_PLATFORM=offscreen \
  intercepted "$work/app/tivanel" 2>"$stderr_log" &
app=$!
pids+=("$app")
proven_intercepted "$app" "$work/app/tivanel"

runs_failed() { [ "$(grep -c 'Unable to set time with' "$stderr_log")" -ge "$1" ]; }
runs_worked() { [ "$(grep -c 'Current time at' "$stderr_log")" -ge "$1" ]; }
notes_count() { [ "$(wc -l <"$notes" 2>/dev/null || echo 0)" -eq "$1" ]; }

# Nothing answers on port 123 here: every run fails, one notification.
waitfor 30 runs_failed 4 || fail "expected four failed runs"
notes_count 1 || { cat "$notes"; fail "expected one notification for four failed runs"; }
IFS=$'\t' read -r app_name summary body <"$notes"
[ "$app_name" = Tivanel ] || fail "notification from '$app_name'"
[ "$summary" = "Tivanel: the clock was not synchronised" ] || fail "summary: $summary"
case $body in
  'Unable to set time with \\127.0.0.1: net: '*) ;;
  *) fail "the notification does not carry net's reason: $body" ;;
esac
echo "notification: $summary | $body"

# The server answers: the next run works, one more notification.
start_chronyd 123
waitfor 10 chrony_answers 123 || { cat "$work/chrony/log"; fail "chronyd did not answer on 127.0.0.1:123"; }
waitfor 30 runs_worked 3 || fail "expected three good runs once chronyd answered"
notes_count 2 || { cat "$notes"; fail "expected one more notification, for the first good run"; }
IFS=$'\t' read -r app_name summary body < <(sed -n 2p "$notes")
[ "$summary" = "Tivanel: the clock is synchronised again" ] || fail "summary: $summary"
case $body in 'Current time at \\127.0.0.1 is '*) ;; *) fail "body: $body" ;; esac
echo "notification: $summary | $body"

# No notification service and no server: the runs go on, and fail, without a word on the bus.
kill "$service"
waitfor 10 bus_lacks org.freedesktop.Notifications || fail "the service did not leave the bus"
kill "$chronyd_pid"
failed_before=$(grep -c 'Unable to set time with' "$stderr_log")
waitfor 30 runs_failed $((failed_before + 3)) || fail "the runs stopped without a notification service"
kill -0 "$app" 2>/dev/null || fail "the program ended"
kill -TERM "$app"
ended "$app" 10 || fail "the program did not end on SIGTERM"
[ "$code" -eq 0 ] || fail "exit code $code"
echo PASS
