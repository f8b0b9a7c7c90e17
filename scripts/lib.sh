# Shell helpers shared by scripts/run, scripts/bench, scripts/soak and the process-level tests
# (sourced, never run). Every server started here is a child recorded in `pids`, on loopback
# or a private display, and is ended by `stop_all`.
#
# Uses: $bin (the build's bin folder) for our programs, $work (a folder of the caller's own)
# for logs and state, and a `fail MESSAGE` function of the caller's.

pids=()

# Ends every child started through these helpers.
stop_all() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# waitfor SECONDS CMD...: polls CMD every 0.05 s until it holds (true) or SECONDS have passed
# (false), however long each try of CMD takes.
waitfor() {
  local end=$((SECONDS + $1 + 1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

# TCP port on 127.0.0.1 where nothing accepts; UDP port where no socket is bound.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port_answers() { ! port_free "$1"; }
udp_port_free() { ! ss -Hlun "sport = :$1" | grep -q .; }

# in_private_network ARGS...: runs the calling script again, with ARGS, in a network namespace
# of its own where only loopback is up, so that the fixed ports it needs (the build-time base
# address, NTP's 123) are free whatever else listens on this machine. Call it before starting
# anything. Returns (with private_net=no) where no namespace can be had: not root and no user
# namespaces, or no `unshare`/`ip`. X displays are still reached there through their socket
# files in /tmp/.X11-unix.
in_private_network() {
  private_net=no
  if [ "${TIVANEL_PRIVATE_NET:-}" = 1 ]; then
    private_net=yes
    return 0
  fi
  command -v unshare >/dev/null && command -v ip >/dev/null || return 0
  local ns=(unshare --net)
  [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --net)
  "${ns[@]}" ip link set lo up 2>/dev/null || return 0
  TIVANEL_PRIVATE_NET=1 exec "${ns[@]}" -- bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
}

# start_display [WxHxD]: Xvfb on a display number that the server picks itself (the first one
# free, no race with other servers starting); exports DISPLAY and sets `xvfb`. -noreset: the server does not
# restart (refusing connections for a moment) each time its last client leaves.
start_display() {
  local fd n
  exec {fd}< <(exec Xvfb -displayfd 1 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 2>/dev/null)
  xvfb=$!
  pids+=($xvfb)
  read -r -t 10 -u "$fd" n || fail "Xvfb did not start"
  exec {fd}<&-
  export DISPLAY=":$n"
  waitfor 10 xwininfo -root || fail "Xvfb did not answer on $DISPLAY"
}

# start_tray: trayer as the XEmbed tray host on $DISPLAY; sets `tray`, the window icons are
# embedded in. Programs started afterwards use that tray, not a StatusNotifier host.
start_tray() {
  local try
  # trayer now and then ends at once on a display that has just started: try it again.
  for try in 1 2 3; do
    trayer --edge top --align right --widthtype pixel --width 100 --height 24 --SetDockType true \
      >>"$work/trayer.log" 2>&1 &
    pids+=($!)
    waitfor 10 xdotool search --classname '^panel$' && break
    kill -0 "${pids[-1]}" 2>/dev/null && break
  done
  waitfor 20 xdotool search --classname '^panel$' ||
    fail "trayer did not start: $(cat "$work/trayer.log" 2>/dev/null)"
  tray=$(xdotool search --classname '^panel$' | head -n 1)
  unset DBUS_SESSION_BUS_ADDRESS
}

# Icons embedded in the tray host: children of its panel other than its 1 x 1 placeholder.
tray_icons() {
  xwininfo -children -id "$tray" | awk '/^ +0x[0-9a-f]+ / && $0 !~ / 1x1[+-]/{n++} END{print n + 0}'
}
no_tray_icons() { [ "$(tray_icons)" -eq 0 ]; }

# start_timepage PORT: our time page on 127.0.0.1:PORT; sets `timepage`.
start_timepage() {
  "$bin/tivanel-timepage" --address 127.0.0.1 --port "$1" >>"$work/timepage.log" 2>&1 &
  timepage=$!
  pids+=($timepage)
  waitfor 10 port_answers "$1" || fail "the time page did not start on port $1"
}

# start_chronyd PORT: chronyd serving its own clock at stratum 8 on 127.0.0.1:PORT, its state
# in $work/chrony; -x: it never touches this machine's clock; -t: it ends by itself. Sets
# `chronyd_pid`. Ready once `chrony_answers PORT` holds.
start_chronyd() {
  local chronyd dir=$work/chrony
  chronyd=$(command -v chronyd || echo /usr/sbin/chronyd)
  [ -x "$chronyd" ] || fail "chronyd is not installed"
  mkdir -p "$dir"
  local user=(-u _chrony)
  if [ "$(id -u)" -eq 0 ] && getent passwd _chrony >/dev/null; then
    chown _chrony: "$dir"
    chmod 0770 "$dir" # it keeps its command socket only in a folder closed to others
  else
    user=(-U)
  fi
  cat >"$dir/chrony.conf" <<CONF
port $1
bindaddress 127.0.0.1
allow 127.0.0.1
local stratum 8
cmdport 0
bindcmdaddress $dir/chronyd.sock
pidfile $dir/chronyd.pid
driftfile $dir/chrony.drift
CONF
  "$chronyd" -x -d -t 300 "${user[@]}" -f "$dir/chrony.conf" >"$dir/log" 2>&1 &
  chronyd_pid=$!
  pids+=($chronyd_pid)
}
# Asks the time without setting anything (`net time` without /set).
chrony_answers() { "$bin/net" time '\\127.0.0.1' "/port:$1" >/dev/null 2>&1; }

# --- web servers serving the time page with the configuration shipped in deploy/ -------------
# Each runs in the foreground as a child of ours, unprivileged (as `nobody` when we are root),
# with its configuration, pid file and logs in $work/<server>-PORT, on 127.0.0.1:PORT only, and
# ends by itself after $server_lifetime seconds (300) if nobody stops it first.
deploy_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../deploy" && pwd)
server_lifetime=${server_lifetime:-300}

# unprivileged CMD...: becomes CMD, as `nobody` when we are root. As root of a user namespace
# of our own (in_private_network without root) it runs in a nested one as an ordinary user, so
# that the server does not try to switch users itself. Start it in the background, like
# `intercepted`: $! is then the command itself.
unprivileged() {
  if [ "$(id -u)" -eq 0 ]; then
    if setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
      exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    fi
    exec unshare --user --map-user=1000 --map-group=1000 -- "$@"
  fi
  exec "$@"
}

# server_folder NAME: a fresh folder of ours that the unprivileged server may write in.
server_folder() {
  rm -rf "$1"
  mkdir -p "$1"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$1" 2>/dev/null || true; fi
}

# start_nginx PORT [LINES]: nginx (one worker) serving deploy/nginx/tivanel-timepage.conf on
# 127.0.0.1:PORT, LINES added to its server block; sets `nginx_pid` and `nginx_dir`.
start_nginx() {
  local port=$1 nginx dir=$work/nginx-$1
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx" ] || fail "nginx is not installed"
  server_folder "$dir"
  cp "$deploy_dir/nginx/tivanel-timepage.conf" "$dir/"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
worker_processes ${nginx_workers:-1};
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    server {
        listen 127.0.0.1:$port;
        include $dir/tivanel-timepage.conf;
        ${2:-}
    }
}
CONF
  unprivileged timeout -k 5 "$server_lifetime" "$nginx" -p "$dir" -c "$dir/nginx.conf" \
    -e "$dir/error.log" >>"$dir/console.log" 2>&1 &
  nginx_pid=$! nginx_dir=$dir
  pids+=($nginx_pid)
  waitfor 10 port_answers "$port" || fail "nginx did not start on port $port: $(cat "$dir"/*.log)"
}

# start_apache PORT: Apache httpd (event MPM, one child) serving deploy/apache/ on
# 127.0.0.1:PORT inside a virtual host, beside a server-wide ScriptAlias /cgi-bin/ as Debian's
# default set-up has; sets `apache_pid` and `apache_dir`.
start_apache() {
  local port=$1 apache dir=$work/apache-$1 mods=/usr/lib/apache2/modules m
  apache=$(command -v apache2 || echo /usr/sbin/apache2)
  [ -x "$apache" ] || fail "apache2 is not installed"
  server_folder "$dir"
  mkdir -p "$dir/site" "$dir/empty"
  cp "$deploy_dir/apache/tivanel-timepage.conf" "$deploy_dir/apache/userc.shtml" "$dir/site/"
  {
    for m in mpm_event authz_core alias include headers mime; do
      echo "LoadModule ${m}_module $mods/mod_$m.so"
    done
    cat <<CONF
ServerRoot $dir
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile $dir/httpd.pid
ErrorLog $dir/error.log
DefaultRuntimeDir $dir
Mutex file:$dir default
TypesConfig /dev/null
StartServers 1
ServerLimit 1
ThreadsPerChild 32
MaxRequestWorkers 32
MinSpareThreads 1
MaxSpareThreads 32
DocumentRoot $dir/empty
ScriptAlias /cgi-bin/ $dir/empty/
<VirtualHost 127.0.0.1:$port>
    Define TIVANEL_TIMEPAGE_DIR $dir/site
    Include $dir/site/tivanel-timepage.conf
</VirtualHost>
CONF
  } >"$dir/httpd.conf"
  unprivileged timeout -k 5 "$server_lifetime" "$apache" -d "$dir" -f "$dir/httpd.conf" \
    -DFOREGROUND >>"$dir/console.log" 2>&1 &
  apache_pid=$! apache_dir=$dir
  pids+=($apache_pid)
  waitfor 10 port_answers "$port" || fail "apache2 did not start on port $port: $(cat "$dir"/*.log)"
}
# start_openbox: the openbox window manager on $DISPLAY with its stock configuration (Alt+F4
# closes a window, new windows take the focus); returns once it manages the screen.
start_openbox() {
  openbox --sm-disable >>"$work/openbox.log" 2>&1 &
  pids+=($!)
  waitfor 10 wm_running || fail "openbox did not start: $(cat "$work/openbox.log" 2>/dev/null)"
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# start_private_bus: a D-Bus daemon of its own with a config of its own (no service folders,
# every user may connect, own names and call anything), listening on a socket in $work/bus.
# Sets `bus_address` and `bus_pid`; exports nothing.
start_private_bus() {
  local dir=$work/bus fd
  mkdir -p "$dir"
  chmod 0755 "$dir"
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$dir/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
  exec {fd}< <(exec dbus-daemon --nofork --nopidfile --config-file="$dir/bus.conf" \
    --print-address=1 2>>"$work/bus.log")
  bus_pid=$!
  pids+=($bus_pid)
  read -r -t 10 -u "$fd" bus_address || fail "dbus-daemon did not start: $(cat "$work/bus.log")"
  exec {fd}<&-
}
# bus_has NAME: someone owns NAME on the private bus.
bus_has() {
  dbus-send --bus="$bus_address" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
bus_lacks() { ! bus_has "$1"; }
