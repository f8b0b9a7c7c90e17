#!/usr/bin/env bash
# The include-direction check: clean on this tree, and each kind of wrong include in a small
# fixture tree is reported (and the right ones beside it are not).
#   check_includes_test.sh CHECK_SCRIPT TOP
set -euo pipefail
check=$1 top=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$top" || { echo "FAIL: the tree itself includes against the direction"; exit 1; }

# file | include line | reported?
cases='
platform/text/A.cpp|#include "platform/os/System.h"|yes
platform/text/B.cpp|#include <QString>|yes
platform/text/C.cpp|#include "platform/text/Convert.h"|no
platform/text/D.cpp|#include <string>|no
platform/text/E.cpp|#include <X11/keysym.h>|yes
platform/text/F.cpp|#include <QIcon>|yes
platform/text/G.cpp|#include <xcb/xcb.h>|yes
platform/os/A.cpp|#include "platform/desktop/RxSpinEdit.h"|yes
platform/os/B.cpp|#include <QWidget>|yes
platform/os/C.cpp|#include <QtGui/qguiapplication_platform.h>|yes
platform/os/D.cpp|#include <QLocalSocket>|no
platform/os/E.cpp|#include <X11/Xlib.h>|yes
platform/os/F.cpp|#include <xcb/xcb.h>|yes
platform/os/G.cpp|#include <QIcon>|yes
platform/os/H.cpp|#include <QtWidgets/QWidget>|yes
platform/os/I.cpp|#include <wayland-client.h>|yes
platform/os/J.cpp|#include <GL/gl.h>|yes
platform/os/K.cpp|#include <systemd/sd-bus.h>|no
platform/os/L.cpp|#include "platform/web/PageFetch.h"|yes
platform/web/A.cpp|#include "platform/desktop/WebBrowser.h"|yes
platform/web/B.cpp|#include <QWidget>|yes
platform/web/C.cpp|#include <X11/Xlib.h>|yes
platform/web/D.cpp|#include "platform/os/ConnectionEnd.h"|no
platform/web/E.cpp|#include <QSslSocket>|no
platform/desktop/D.cpp|#include "platform/web/HtmlDocument.h"|no
platform/desktop/A.cpp|#include "sync/log.h"|yes
platform/desktop/B.cpp|#include <QWidget>|no
platform/desktop/C.cpp|#include <X11/Xlib.h>|no
sync/A.cpp|#include "app/main.h"|yes
sync/C.cpp|#include <unistd.h>|yes
settings/A.cpp|#include <sys/stat.h>|yes
sources/A.cpp|#include <fcntl.h>|yes
app/A.cpp|#include <csignal>|yes
app/B.cpp|#include <cstdio>|no
platform/os/M.cpp|#include <unistd.h>|no
sync/B.cpp|#include "components/NetGradient.h"|no
components/A.h|  #  include "sources/BrowserSource.h"|yes
platform/os/W.cpp|#include <windows.h>|yes
platform/desktop/W.cpp|#include <shellapi.h>|yes
platform/windows/os/A.cpp|#include <windows.h>|no
platform/windows/os/B.cpp|#include <QWidget>|yes
platform/windows/os/C.cpp|#include "platform/desktop/RxSpinEdit.h"|yes
platform/windows/os/D.cpp|#include "platform/os/System.h"|no
platform/windows/desktop/A.cpp|#include <X11/Xlib.h>|yes
platform/windows/desktop/B.cpp|#include "platform/windows/os/WindowsText.h"|no
platform/windows/desktop/C.cpp|#include "sync/log.h"|yes
platform/windows/desktop/D.cpp|#include <QWidget>|no
app/W.cpp|#include <WinSock2.h>|yes
tools/net/A.cpp|#include "platform/desktop/LinuxSystem.h"|yes
tools/net/C.cpp|#include "platform/web/HttpResponse.h"|yes
tools/net/B.cpp|#include <X11/Xlib.h>|yes
tools/net/W.cpp|#include <winsock2.h>|no
tests/A.cpp|#include "app/main.h"|no
'
while IFS='|' read -r file line reported; do
  [ -n "$file" ] || continue
  mkdir -p "$work/$(dirname "$file")"
  echo "$line" >"$work/$file"
done <<<"$cases"

out=$("$check" "$work" 2>&1) && { echo "FAIL: the check passed a tree with wrong includes"; exit 1; }
status=0
while IFS='|' read -r file line reported; do
  [ -n "$file" ] || continue
  if grep -q "^$file:1:" <<<"$out"; then got=yes; else got=no; fi
  [ "$got" = "$reported" ] || { echo "FAIL: $file ($line): reported=$got, expected $reported"; status=1; }
done <<<"$cases"
[ $status = 0 ] || printf 'the check said:\n%s\n' "$out"
exit $status
