# Shared by the process-level tests (sourced): the script library of scripts/, a work folder
# removed at exit, failing with the program's standard error, and running our programs with the
# clock intercepted.
SKIP=77
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
# The fixed ports these tests need are ours in a network namespace of their own.
in_private_network "$@"

work=$(mktemp -d)
chmod 0755 "$work" # servers that drop to their own user (chronyd) reach their state in it
cleanup() {
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE: report, show the program's standard error ($stderr_log) and stop.
fail() {
  echo "FAIL: $*"
  echo "--- tivanel stderr:"
  cat "${stderr_log:-/dev/null}" 2>/dev/null
  exit 1
}

# need_port PORT WHAT [udp]: the test runs on this machine's own network (no namespace could be
# had) and PORT is taken: it cannot run, so it is skipped with the reason.
need_port() {
  if [ "${3:-tcp}" = udp ]; then udp_port_free "$1" && return 0; else port_free "$1" && return 0; fi
  echo "skip: port $1 ($2) is taken and no private network namespace can be made here"
  exit $SKIP
}

# intercepted CMD... &: runs CMD with every clock-setting call recorded in $work/clock.log and
# never performed, and no system bus to reach the time service through. Start it in the
# background: it takes the place of the subshell, so that $! is the program itself.
intercepted() {
  exec env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$work/clock.log" \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
    LC_ALL=en_GB.UTF-8 TZ=UTC "$@"
}
