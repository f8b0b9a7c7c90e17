#!/usr/bin/env bash
# The time page served by real web servers with the configuration shipped in deploy/: nginx
# through SSI and Apache httpd through mod_include, each started unprivileged on loopback with
# its own folder, then read by the program's page reader, whose first line must be a date and
# time at GMT+0 within a second of this host's clock.
#
# usage: webservers_e2e.sh PAGE_PROBE
set -uo pipefail
probe=$1
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

for server in nginx apache2; do
  command -v "$server" >/dev/null || [ -x "/usr/sbin/$server" ] ||
    { echo "skip: $server is not installed"; exit $SKIP; }
done

# http PORT METHOD TARGET: the whole answer to one HTTP/1.0 request (the server then closes).
http() {
  local fd
  exec {fd}<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf '%s %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$2" "$3" >&"$fd"
  timeout 10 cat <&"$fd" | tr -d '\r'
  exec {fd}<&-
}

# check NAME PORT DIR: the page and its headers, the wrong query, HEAD, then the page reader.
check() {
  local name=$1 port=$2 dir=$3 page='/cgi-bin/userc.pl?20' answer
  logs() { cat "$dir"/*.log 2>/dev/null; }
  answer=$(http "$port" GET "$page")
  grep -q '^HTTP/1\.[01] 200 ' <<<"$answer" || fail "$name: GET $page: $answer $(logs)"
  grep -qix 'cache-control: no-store' <<<"$answer" || fail "$name: not marked no-store: $answer"
  grep -qi '^content-type: text/html' <<<"$answer" || fail "$name: not text/html: $answer"
  grep -qx '[0-3][0-9]/[01][0-9]/[0-9][0-9], [0-2][0-9]:[0-5][0-9]:[0-5][0-9]' <<<"$answer" ||
    fail "$name: no line dd/mm/yy, hh:mm:ss in: $answer"

  answer=$(http "$port" GET /cgi-bin/userc.pl?21)
  grep -q '^HTTP/1\.[01] 404 ' <<<"$answer" || fail "$name: another query was not 404: $answer"
  answer=$(http "$port" HEAD "$page")
  grep -q '^HTTP/1\.[01] 200 ' <<<"$answer" || fail "$name: HEAD: $answer"
  [ -z "$(sed '1,/^$/d' <<<"$answer")" ] || fail "$name: HEAD answered with a body: $answer"

  answer=$("$probe" "http://127.0.0.1:$port$page" 2>&1) ||
    fail "$name: the page reader: $answer $(logs)"
  echo "$name: $(grep "^page:" <<<"$answer")"
}

need_port 18081 nginx
start_nginx 18081
check nginx 18081 "$nginx_dir"

need_port 18082 apache2
start_apache 18082
check apache2 18082 "$apache_dir"

echo "PASS"
