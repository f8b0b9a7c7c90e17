/*
 * Builds the request heads for fetching a page directly or through a proxy. sentToProxy decides
 * the form of the GET and whether it carries the proxy's credentials; for an https address they go
 * in the CONNECT instead, so the GET inside the tunnel has none.
 */
#include "platform/web/HttpRequest.h"

namespace platform {

namespace {

// The host as a request names it: encoded, an IPv6 address in brackets.
QByteArray hostField(const QUrl& url) {
    // QUrl gives an IPv6 host without brackets; they keep its colons apart from the one before the
    // port.
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    return host;
}

QByteArray authorizationLine(const ProxyRoute& route) {
    const QByteArray auth = proxyAuthorization(route);
    return auth.isEmpty() ? QByteArray() : "Proxy-Authorization: " + auth + "\r\n";
}

} // namespace

bool sentToProxy(const QUrl& url, const ProxyRoute& route) {
    return (route.kind == ProxyRoute::Kind::Http || route.kind == ProxyRoute::Kind::Https) &&
           url.scheme() != QLatin1String("https");
}

QByteArray getRequestHead(const QUrl& url, const ProxyRoute& route) {
    const bool viaProxy = sentToProxy(url, route);
    QByteArray target =
        viaProxy ? url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
                 : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = hostField(url);
    // The port is -1 when the address names none, and the Host field then leaves it out.
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\n"
           "Accept-Encoding: gzip, deflate\r\nAccept-Language: en-US,*\r\n"
           "Connection: close\r\n" +
           (viaProxy ? authorizationLine(route) : QByteArray()) + "\r\n";
}

QByteArray connectRequestHead(const QUrl& url, const ProxyRoute& route) {
    // A CONNECT target needs a port, so 443 is filled in when the address has none.
    const QByteArray authority = hostField(url) + ':' + QByteArray::number(url.port(443));
    return "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
           authorizationLine(route) + "\r\n";
}

} // namespace platform
