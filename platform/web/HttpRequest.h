#pragma once
// The request heads the page reader sends: the GET of a page and the CONNECT that asks a proxy
// for a tunnel. Pure: the same address and route give the same bytes.
#include "platform/web/ProxyEnvironment.h"

#include <QByteArray>
#include <QUrl>

namespace platform {

// The GET of `url` as it goes out on `route`: in absolute form with the proxy's credentials to
// an HTTP proxy (an http address through an http or https proxy), else in origin form. One
// line per field, each ending in CR LF, then the empty line.
QByteArray getRequestHead(const QUrl& url, const ProxyRoute& route);

// The CONNECT that asks the proxy of `route` for a tunnel to the host and port of the https
// address `url`, with the proxy's credentials.
QByteArray connectRequestHead(const QUrl& url, const ProxyRoute& route);

// Whether a GET of `url` on `route` goes to an HTTP proxy in absolute form.
bool sentToProxy(const QUrl& url, const ProxyRoute& route);

} // namespace platform
