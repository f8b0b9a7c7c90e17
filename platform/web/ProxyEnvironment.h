#pragma once
// The proxy for an address, read from the environment as curl and wget read it. Nothing here
// asks the desktop or downloads an auto-config file: reading the variables takes no time, so
// it may run on the GUI thread.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

struct ProxyRoute {
    enum class Kind {
        Direct,
        Http,    // an HTTP proxy: plain requests in absolute form, CONNECT tunnels for https
        Https,   // the same with TLS to the proxy
        Socks5,  // SOCKS5 (socks5:// and socks5h://)
        Refused, // a proxy is set but cannot be used: `reason` says why; never bypassed
    };
    Kind kind = Kind::Direct;
    QString host;
    quint16 port = 0;
    QString user, password; // decoded; empty user: no credentials
    QString reason;
    QByteArray variable; // the variable it came from
};

// `getenv` reads one variable (empty: not set). For an http address `http_proxy` (only the
// lower-case form, as curl reads it: a CGI program gets HTTP_PROXY from the request), for
// https `https_proxy` or `HTTPS_PROXY`, then `all_proxy` or `ALL_PROXY`. `no_proxy` (or
// `NO_PROXY`): `*` for every host, else names, each matching itself and the names below it
// (a leading "." or "*." is allowed), IP addresses and CIDR ranges, each optionally with
// ":port". A value without a scheme is an HTTP proxy; a value without a port uses 1080 (443
// for https://). This machine itself (localhost, loopback addresses) is never proxied.
ProxyRoute proxyForUrl(const QUrl& url, const std::function<QByteArray(const char*)>& getenv);

// The same with the process's environment.
ProxyRoute proxyForUrl(const QUrl& url);

// The value of a Proxy-Authorization field for the route's credentials (Basic), or empty.
QByteArray proxyAuthorization(const ProxyRoute& route);

} // namespace platform
