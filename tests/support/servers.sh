# shellcheck shell=bash disable=SC2034,SC2154
# (SC2034, SC2154: the sourcing script reads the variables set here, and sets $bin and $work.)
# Server fixtures of the process-level tests and the bench (sourced): chronyd as a local time
# server, and nginx and Apache serving the time page with the configuration in deploy/. Builds
# on scripts/lib.sh (the process list, waits, ports).

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

# start_chronyd PORT: chronyd serving its own clock at stratum 8 on 127.0.0.1:PORT, its state
# in $work/chrony; -x: it never touches this machine's clock; -t: it ends by itself. Sets
# `chronyd_pid`. Ready once `chrony_answers PORT` holds.
start_chronyd() {
  local chronyd dir=$work/chrony
  chronyd=$(command -v chronyd || echo /usr/sbin/chronyd)
  [ -x "$chronyd" ] || fail "chronyd is not installed"
  mkdir -p "$dir"
  local as_user=(-u _chrony)
  if [ "$(id -u)" -eq 0 ] && getent passwd _chrony >/dev/null; then
    chown _chrony: "$dir"
    chmod 0770 "$dir" # it keeps its command socket only in a folder closed to others
  else
    as_user=(-U)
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
  "$chronyd" -x -d -t 300 "${as_user[@]}" -f "$dir/chrony.conf" >"$dir/log" 2>&1 &
  chronyd_pid=$!
  pids+=("$chronyd_pid")
}
# Asks the time without setting anything (`net time` without /set).
chrony_answers() { "$bin/net" time '\\127.0.0.1' "/port:$1" >/dev/null 2>&1; }

# --- web servers serving the time page with the configuration shipped in deploy/ -------------
# Each runs in the foreground as a child of ours, unprivileged (as `nobody` when we are root),
# with its configuration, pid file and logs in $work/<server>-PORT, on 127.0.0.1:PORT only, and
# ends by itself after $server_lifetime seconds (300) if nobody stops it first.
deploy_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../deploy" && pwd)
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
  pids+=("$nginx_pid")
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
  pids+=("$apache_pid")
  waitfor 10 port_answers "$port" || fail "apache2 did not start on port $port: $(cat "$dir"/*.log)"
}
