# shellcheck shell=bash disable=SC2034,SC2154
# (SC2034, SC2154: scripts/bench and scripts/soak read hz and set $intercept.)
# Shared by scripts/bench and scripts/soak (sourced): on top of the fixtures of tests/support/
# (display, tray host, time page, chronyd, nginx), copies of the program in folders of their
# own and readings of a process from /proc. Every program of ours runs with the test-only clock interception library
# preloaded and no reachable system bus: nothing here can set this machine's clock.
#
# Needs: $bin (the build's bin folder), $intercept (the interception library), $work (a folder
# of our own), and a `fail` function.

# shellcheck source=tests/support/display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/display.sh"
# shellcheck source=tests/support/servers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/servers.sh"

cleanup() {
  stop_all
  [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"
}

# A copy of tivanel and net in folder $1, with Tivanel.ini from $2 (none when empty); starts it
# with its standard error in $1/stderr and sets $app.
start_tivanel() { # FOLDER INI
  mkdir -p "$1"
  cp "$bin/tivanel" "$bin/net" "$1/"
  [ -n "${2:-}" ] && printf '%s' "$2" >"$1/Tivanel.ini"
  env LD_PRELOAD="$intercept" TIVANEL_CLOCK_LOG="$1/clock.log" \
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus \
    QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 TZ=UTC \
    "$1/tivanel" 2>"$1/stderr" &
  app=$!
  pids+=("$app")
}

# The baseline runs under the same locale and zone as Tivanel: the locale archive and the
# conversion tables a locale maps in belong to the environment, not to either program.
start_baseline() { # [--animate]
  env QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 TZ=UTC "$bin/tivanel_bench_baseline" "$@" 2>/dev/null &
  base=$!
  pids+=("$base")
}

stop() { # PID
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null || true
}

# The settings file with a sync every `h:m:s` against the web source.
ini_every() { # H M S
  printf '[Tivanel 1.00]\r\nAtomic=1\r\nServer=127.0.0.1\r\nSyncHr=%s\r\nSyncMin=%s\r\nSyncSec=%s\r\nOffsetHr=0\r\nOffsetMin=0\r\nOffsetSec=0\r\nBeepFail=0\r\nBeepSuccess=0\r\n' "$1" "$2" "$3"
}

# Readings of a process: CPU time in clock ticks (all threads, the ended ones included),
# context switches of its threads (each a sleep or a preemption: the wake-ups), resident
# memory in KiB and open descriptors.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/{n += $2} END{print n + 0}'; }
rss_kb() { awk '/^VmRSS/{print $2}' "/proc/$1/status"; }
fd_count() { ls "/proc/$1/fd" | wc -l; }
hz=$(getconf CLK_TCK)

# Sync runs logged so far (each writes one Event Log line, also to standard error).
runs_logged() { grep -c -e 'Current time at ' -e 'Unable' "$1/stderr" 2>/dev/null || true; }
runs_at_least() { [ "$(runs_logged "$1")" -ge "$2" ]; } # FOLDER N
