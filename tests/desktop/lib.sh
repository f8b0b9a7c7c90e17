# Shared by the process-level tests (sourced): a work folder removed at exit, child processes
# ended at exit, polling with a bound, and running our programs with the clock intercepted.
SKIP=77
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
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

# waitfor SECONDS CMD...: polls CMD every 0.1 s for at most SECONDS.
waitfor() {
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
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
