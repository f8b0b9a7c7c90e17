#!/usr/bin/env bash
# The page reader against real peers, each row as a sync run would see it (the first line of
# the page, or the reason that ends the run's "Unable to set time with" line): nginx with TLS
# certificates from a certificate authority this test makes (good, expired, another host's,
# one from an authority nobody trusts) and tinyproxy with and without Basic authentication,
# for plain requests and CONNECT tunnels. Everything runs in a network namespace of its own
# with only loopback up, and in a mount namespace whose /etc/hosts names the test's hosts and
# whose certificate folder trusts only the test's authority.
#
# usage: webpeers_e2e.sh FETCH_PROBE
set -uo pipefail
probe=$1
SKIP=77

for tool in unshare openssl nginx tinyproxy; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    { echo "skip: $tool is not installed"; exit $SKIP; }
done
# Root in a private network and mount namespace (or, for another user, a user namespace).
if [ "${TIVANEL_WEBPEERS_NS:-}" != 1 ]; then
  ns=(unshare --net --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --net --mount --propagation private)
  "${ns[@]}" true 2>/dev/null || { echo "skip: no private network and mount namespace here"; exit $SKIP; }
  TIVANEL_WEBPEERS_NS=1 exec "${ns[@]}" -- bash -c 'ip link set lo up && exec "$@"' bash "$0" "$@"
fi
export TIVANEL_PRIVATE_NET=1 # the library's own namespace step is done
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
# The bind mounts end with the namespace; the folders under them are freed first.
cleanup() {
  stop_all
  umount /etc/hosts /etc/ssl/certs /usr/lib/ssl/certs 2>/dev/null
  umount /etc/ssl/certs 2>/dev/null
  rm -rf "$work"
}

# --- the hosts and the certificates ---------------------------------------------------------
cat >"$work/hosts" <<'HOSTS'
127.0.0.1 localhost
127.0.0.1 time.test expired.test wrong.test untrusted.test proxy.test
HOSTS
mount --bind "$work/hosts" /etc/hosts || fail "cannot put the test's /etc/hosts in place"

pki=$work/pki
mkdir -p "$pki/trusted" "$pki/db"
: >"$pki/db/index.txt"
echo 1000 >"$pki/db/serial"
cat >"$pki/ca.cnf" <<CNF
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = $pki/db
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
default_md = sha256
policy = any
unique_subject = no
copy_extensions = copy
[ any ]
commonName = supplied
CNF
ossl() { openssl "$@" >>"$work/openssl.log" 2>&1 || fail "openssl $1 failed: $(tail -n 5 "$work/openssl.log")"; }
# authority NAME: a self-signed authority.
authority() {
  ossl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.pem" -days 2 \
    -subj "/CN=Tivanel test $1" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
}
# leaf NAME HOST AUTHORITY [STARTDATE ENDDATE]: a server certificate for HOST.
leaf() {
  ossl req -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.csr" -subj "/CN=$2" \
    -addext "subjectAltName=DNS:$2"
  local dates=(-days 2)
  [ -n "${4:-}" ] && dates=(-startdate "$4" -enddate "$5")
  ossl ca -batch -config "$pki/ca.cnf" -cert "$pki/$3.pem" -keyfile "$pki/$3.key" \
    -in "$pki/$1.csr" -out "$pki/$1.pem" "${dates[@]}"
}
authority ca
authority stranger
leaf good time.test ca
leaf expired expired.test ca 20200101000000Z 20200201000000Z
leaf wrong other.test ca
leaf untrusted untrusted.test stranger
leaf proxy proxy.test ca
cp "$pki/ca.pem" "$pki/trusted/"
openssl rehash "$pki/trusted" >>"$work/openssl.log" 2>&1 || fail "openssl rehash failed"
for d in /etc/ssl/certs /usr/lib/ssl/certs; do
  [ -d "$d" ] && ! [ -L "$d" ] && { mount --bind "$pki/trusted" "$d" || fail "cannot replace $d"; }
done
[ -e /etc/ssl/certs/ca-certificates.crt ] && fail "the system's bundle is still visible"

# --- nginx: the time page over TLS with each certificate, and plain -------------------------
dir=$work/nginx
server_folder "$dir"
cp "$deploy_dir/nginx/tivanel-timepage.conf" "$pki"/*.pem "$pki"/*.key "$dir/"
chmod a+r "$dir"/*
tls_server() { # PORT CERT
  printf '    server {\n        listen 127.0.0.1:%s ssl;\n        ssl_certificate %s/%s.pem;\n' "$1" "$dir" "$2"
  printf '        ssl_certificate_key %s/%s.key;\n        include %s/tivanel-timepage.conf;\n    }\n' "$dir" "$2" "$dir"
}
{
  cat <<CONF
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fastcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    server {
        listen 127.0.0.1:8080;
        include $dir/tivanel-timepage.conf;
    }
CONF
  tls_server 8443 good
  tls_server 8444 expired
  tls_server 8445 wrong
  tls_server 8446 untrusted
  # An https proxy for plain addresses: nginx takes a request in absolute form and passes it on.
  printf '    server {\n        listen 127.0.0.1:8447 ssl;\n        ssl_certificate %s/proxy.pem;\n' "$dir"
  printf '        ssl_certificate_key %s/proxy.key;\n        access_log %s/proxy.log;\n' "$dir" "$dir"
  printf '        location / { proxy_pass http://127.0.0.1:8080; }\n    }\n'
  echo "}"
} >"$dir/nginx.conf"
unprivileged timeout -k 5 120 "$(command -v nginx || echo /usr/sbin/nginx)" -p "$dir" \
  -c "$dir/nginx.conf" -e "$dir/error.log" >>"$dir/console.log" 2>&1 &
pids+=($!)
for port in 8080 8443 8444 8445 8446 8447; do
  waitfor 10 port_answers "$port" || fail "nginx did not start on port $port: $(cat "$dir"/*.log)"
done

# --- tinyproxy: open on 8888, Basic authentication on 8889 ----------------------------------
# tinyproxy PORT [USER PASSWORD]
start_tinyproxy() {
  local tp=$work/tinyproxy-$1
  server_folder "$tp"
  {
    echo "Port $1"
    echo "Listen 127.0.0.1"
    echo "Timeout 30"
    echo "LogFile \"$tp/log\""
    echo "LogLevel Info"
    echo "PidFile \"$tp/pid\""
    echo "MaxClients 10"
    echo "Allow 127.0.0.1"
    echo "ConnectPort 8443"
    echo "ConnectPort 8444"
    echo "DisableViaHeader Yes"
    [ -n "${2:-}" ] && echo "BasicAuth $2 $3"
  } >"$tp/conf"
  [ "$(id -u)" -eq 0 ] && printf 'User nobody\nGroup nogroup\n' >>"$tp/conf"
  timeout -k 5 120 tinyproxy -d -c "$tp/conf" >>"$tp/console.log" 2>&1 &
  pids+=($!)
  waitfor 10 port_answers "$1" || fail "tinyproxy did not start on $1: $(cat "$tp"/*)"
}
start_tinyproxy 8888
start_tinyproxy 8889 tivanel s3cret_1

# --- the rows ---------------------------------------------------------------------------------
page='/cgi-bin/userc.pl?20'
line='^text: [0-3][0-9]/[01][0-9]/[0-9][0-9], [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$'
failures=0
# row NAME EXPECTED URL [VAR=VALUE...]: EXPECTED is "page" (a time line) or the exact reason.
row() {
  local name=$1 expected=$2 url=$3 said
  shift 3
  said=$(env -u http_proxy -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
    -u no_proxy -u NO_PROXY "$@" "$probe" "$url" 5000 2>>"$work/probe.log")
  if { [ "$expected" = page ] && grep -qE "$line" <<<"$said"; } || [ "$said" = "reason: $expected" ]; then
    echo "ok: $name: $said"
  else
    echo "FAIL: $name: expected ${expected}, got: $said"
    failures=$((failures + 1))
  fi
}
row "plain page" page "http://time.test:8080$page"
row "TLS, good certificate" page "https://time.test:8443$page"
row "TLS, expired certificate" "certificate has expired" "https://expired.test:8444$page"
row "TLS, another host's certificate" "host name does not match the certificate" \
  "https://wrong.test:8445$page"
row "TLS, untrusted authority" "certificate is not trusted" "https://untrusted.test:8446$page"
row "connection refused" "connection refused" "http://time.test:8099$page"
row "proxy, plain, scheme-less variable" page "http://time.test:8080$page" http_proxy=127.0.0.1:8888
grep -q "time.test:8080" "$work/tinyproxy-8888/log" || fail "tinyproxy never saw the plain request"
row "proxy, CONNECT tunnel" page "https://time.test:8443$page" https_proxy=http://127.0.0.1:8888
row "proxy, CONNECT, expired certificate behind it" "certificate has expired" \
  "https://expired.test:8444$page" https_proxy=127.0.0.1:8888
row "proxy with Basic auth, no credentials" "proxy refused: 407 Proxy Authentication Required" \
  "https://time.test:8443$page" https_proxy=127.0.0.1:8889
row "proxy with Basic auth, plain, credentials" page "http://time.test:8080$page" \
  "http_proxy=http://tivanel:s3cret%5F1@127.0.0.1:8889"
row "proxy with Basic auth, CONNECT, credentials" page "https://time.test:8443$page" \
  "https_proxy=http://tivanel:s3cret%5F1@127.0.0.1:8889"
# (tinyproxy answers wrong credentials with 401)
row "proxy with Basic auth, wrong password" "proxy refused: 401 Unauthorized" \
  "https://time.test:8443$page" "https_proxy=http://tivanel:wrong@127.0.0.1:8889"
row "https proxy for a plain address" page "http://time.test:8080$page" \
  http_proxy=https://proxy.test:8447
grep -q 'GET http://time.test:8080/cgi-bin/userc.pl?20' "$dir/proxy.log" ||
  fail "the request did not pass through the https proxy: $(cat "$dir/proxy.log")"
row "https proxy for an https address" \
  "an https address through an https proxy (https_proxy) is not supported" \
  "https://time.test:8443$page" https_proxy=https://proxy.test:8447
row "no_proxy names the host" page "http://time.test:8080$page" http_proxy=127.0.0.1:8099 \
  no_proxy=.test
row "proxy that is down is not bypassed" "proxy refused the connection" \
  "http://time.test:8080$page" http_proxy=127.0.0.1:8099

[ "$failures" -eq 0 ] || { cat "$work/probe.log"; fail "$failures rows failed"; }
echo PASS
