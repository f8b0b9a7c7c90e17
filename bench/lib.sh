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
# The like-for-like yardstick: the baseline with QtNetwork, started the way the program starts
# (its window shown, the icon switched on at its first paint, the window hidden); with
# `--fetch URL` it also gets that page once. Its standard error (a line "fetched N bytes") is
# in $work/baseline-like.stderr. Sets $base.
start_baseline_like() { # [--fetch URL]
  env QT_QPA_PLATFORM=xcb LC_ALL=en_GB.UTF-8 TZ=UTC "$bin/tivanel_bench_baseline_net" --like-start \
    "$@" 2>"$work/baseline-like.stderr" &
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

# xfce4-panel with one plugin, the notification area, on a private session bus of its own
# (sets DBUS_SESSION_BUS_ADDRESS, $session_bus and $panel) and the display. Its settings come
# from a folder of ours, which xfconfd (started by the bus on demand, with the bus's
# environment) reads: nothing of the machine's user is read or written. The plugin, the
# StatusNotifierItem host (and an XEmbed tray), runs in a process of its own under the panel.
start_sni_panel() {
  local conf=$work/xdg-config fd address
  mkdir -p "$conf/xfce4/xfconf/xfce-perchannel-xml" "$work/xdg-cache" "$work/xdg-data"
  cat >"$conf/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="30"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  # No accessibility bus: it would be one more process on the bus, and no part of the tray.
  export XDG_CONFIG_HOME=$conf XDG_CACHE_HOME=$work/xdg-cache XDG_DATA_HOME=$work/xdg-data \
    NO_AT_BRIDGE=1
  exec {fd}< <(exec dbus-daemon --session --nofork --nopidfile --print-address=1 \
    --address="unix:path=$work/session-bus" 2>/dev/null)
  session_bus=$!
  pids+=("$session_bus")
  read -r -t 10 -u "$fd" address || fail "the session bus did not start"
  exec {fd}<&-
  export DBUS_SESSION_BUS_ADDRESS=$address
  xfce4-panel --disable-wm-check >>"$work/panel.log" 2>&1 &
  panel=$!
  pids+=("$panel")
  waitfor 30 session_has org.kde.StatusNotifierWatcher ||
    fail "xfce4-panel's notification area did not start: $(cat "$work/panel.log" 2>/dev/null)"
}

# session_has NAME: someone owns NAME on the private session bus.
session_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# A server on loopback port $1 that accepts and never answers (a run against it waits its
# ten seconds); it stops by itself after a minute. Sets $silent; $2 gets a line per accepted
# connection.
start_silent_server() { # PORT FILE
  rm -f "$2" "$2.listening"
  python3 - "$1" "$2" <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(16)
s.settimeout(1)
open(sys.argv[2] + ".listening", "w").close()
held, end = [], time.time() + 60  # stops by itself
while time.time() < end:
    try:
        held.append(s.accept()[0])
        open(sys.argv[2], "a").write("accepted\n")
    except socket.timeout:
        pass
PY
  silent=$!
  pids+=("$silent")
  # Python may take seconds to start on a loaded machine: a run started before it listens fails.
  waitfor 30 test -e "$2.listening" || fail "the silent server did not start"
}

# CPU time in clock ticks of several processes together.
cpu_ticks_of() { local p n=0; for p in "$@"; do n=$((n + $(cpu_ticks "$p"))); done; echo $n; }
