/*
 * Decides how a connection to an address is routed: straight, through a proxy, or not at all
 * because the configured proxy cannot be used. The order of the checks sets the precedence: this
 * machine itself first, then the no_proxy list, then the variable for the scheme, then the
 * catch-all one. A direct route is a default-constructed ProxyRoute, while a proxy value that
 * cannot be used gives a Refused route with its reason, so the two stay distinct. No state is kept
 * between calls, and host names are compared as text, without resolving them.
 */
#include "platform/web/ProxyEnvironment.h"

#include <QHostAddress>
#include <QList>

namespace platform {

namespace {

// This machine itself: "localhost" and the names below it (a final dot names the same host),
// loopback addresses, and the unspecified addresses 0.0.0.0 and ::, which a connection takes
// for this machine too; IPv4 addresses also written as IPv6 ("::ffff:127.0.0.1").
bool isLoopbackHost(const QString& host) {
    QString h = host.toLower();
    if (h.endsWith(u'.'))
        h.chop(1);
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress a(h);
    if (a.isNull())
        return false;
    bool mapped = false;
    if (const quint32 v4 = a.toIPv4Address(&mapped); mapped)
        a = QHostAddress(v4);
    return a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) ||
           a == QHostAddress(QHostAddress::AnyIPv6);
}

// One no_proxy entry against the host and port of the address.
bool entryMatches(QString entry, const QString& host, int port) {
    // -1 stands for an entry without a port, which matches whatever port the address uses.
    int entryPort = -1;
    // "[v6]:port", "[v6]", "name:port", "v4:port", a bare v6 address, a CIDR range.
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0)
            return false;
        const QString after = entry.mid(close + 1);
        // Text that is no number reads as 0 here, which then differs from an ordinary port, so the
        // entry does not match.
        if (after.startsWith(u':'))
            entryPort = after.mid(1).toInt();
        entry = entry.mid(1, close - 1);
    } else if (entry.count(u':') == 1) {
        // Exactly one colon means a port follows: "lan:8080" becomes "lan" and 8080. A bare IPv6
        // address has at least two and is left whole.
        const qsizetype colon = entry.indexOf(u':');
        bool ok = false;
        entryPort = entry.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        entry = entry.left(colon);
    }
    if (entryPort >= 0 && entryPort != port)
        return false;

    // Null when the host is a name, so ranges and address entries match only hosts written as
    // addresses.
    const QHostAddress address(host);
    if (entry.contains(u'/')) {
        const auto subnet = QHostAddress::parseSubnet(entry);
        return !address.isNull() &&
               subnet.first.protocol() != QHostAddress::UnknownNetworkLayerProtocol &&
               address.isInSubnet(subnet);
    }
    const QHostAddress entryAddress(entry);
    if (!entryAddress.isNull())
        return !address.isNull() && address.isEqual(entryAddress);

    if (entry.startsWith(QLatin1String("*.")))
        entry = entry.mid(2);
    else if (entry.startsWith(u'.'))
        entry = entry.mid(1);
    if (entry.endsWith(u'.'))
        entry.chop(1);
    QString h = host.toLower();
    if (h.endsWith(u'.'))
        h.chop(1);
    entry = entry.toLower();
    // The dot keeps the match on whole labels: "lan" covers "a.lan" but not "vlan".
    return !entry.isEmpty() && (h == entry || h.endsWith(u'.' + entry));
}

bool bypassed(const QByteArray& noProxy, const QUrl& url) {
    const QString list = QString::fromUtf8(noProxy).trimmed();
    if (list == QLatin1String("*"))
        return true;
    // An address without a port counts as using its scheme's default, so the entry "lan:443"
    // covers an https address on lan.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    for (QString entry : list.split(u',')) {
        entry = entry.trimmed();
        if (entry == QLatin1String("*"))
            return true;
        if (!entry.isEmpty() && entryMatches(entry, url.host(), port))
            return true;
    }
    return false;
}

// Builds the route for an unusable proxy. The reason names the variable but not its value, which
// may hold a password.
ProxyRoute refused(const QByteArray& variable, const QString& why) {
    ProxyRoute r;
    r.kind = ProxyRoute::Kind::Refused;
    r.variable = variable;
    r.reason = QStringLiteral("proxy in %1 %2").arg(QString::fromLatin1(variable), why);
    return r;
}

ProxyRoute parseProxy(const QByteArray& variable, QByteArray value) {
    // Without the prefix, "proxy:3128" would be read as a URL whose scheme is "proxy".
    value = value.trimmed();
    if (!value.contains("://"))
        value.prepend("http://");
    const QUrl proxy = QUrl::fromEncoded(value, QUrl::StrictMode);
    if (!proxy.isValid() || proxy.host().isEmpty())
        return refused(variable, QStringLiteral("cannot be read"));
    const QString scheme = proxy.scheme().toLower();
    ProxyRoute r;
    r.variable = variable;
    if (scheme == QLatin1String("http"))
        r.kind = ProxyRoute::Kind::Http;
    else if (scheme == QLatin1String("https"))
        r.kind = ProxyRoute::Kind::Https;
    else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        r.kind = ProxyRoute::Kind::Socks5;
    else
        return refused(
            variable,
            QStringLiteral("has a scheme this program cannot use (%1)").arg(scheme.left(20)));
    const int port = proxy.port(r.kind == ProxyRoute::Kind::Https ? 443 : 1080);
    if (port <= 0 || port > 65535)
        return refused(variable, QStringLiteral("has no usable port"));
    r.host = proxy.host();
    r.port = quint16(port);
    // Percent-escapes are undone, so "%40" in a user name becomes "@".
    r.user = proxy.userName(QUrl::FullyDecoded);
    r.password = proxy.password(QUrl::FullyDecoded);
    return r;
}

} // namespace

ProxyRoute proxyForUrl(const QUrl& url, const std::function<QByteArray(const char*)>& getenv) {
    if (isLoopbackHost(url.host()))
        return {};
    // Gives the name and value of the first variable that is not blank; a blank one counts as
    // unset and lets the next name speak.
    auto first =
        [&](std::initializer_list<const char*> names) -> std::pair<QByteArray, QByteArray> {
        for (const char* name : names)
            if (QByteArray v = getenv(name); !v.trimmed().isEmpty())
                return {name, v};
        return {};
    };
    const auto noProxy = first({"no_proxy", "NO_PROXY"});
    if (!noProxy.first.isEmpty() && bypassed(noProxy.second, url))
        return {};
    const bool tls = url.scheme() == QLatin1String("https");
    auto proxy = tls ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy"});
    if (proxy.first.isEmpty())
        proxy = first({"all_proxy", "ALL_PROXY"});
    if (proxy.first.isEmpty())
        return {};
    return parseProxy(proxy.first, proxy.second);
}

ProxyRoute proxyForUrl(const QUrl& url) {
    return proxyForUrl(url, [](const char* name) { return qgetenv(name); });
}

QByteArray proxyAuthorization(const ProxyRoute& route) {
    if (route.user.isEmpty())
        return {};
    // User "u" with password "p" gives "Basic dTpw", the base64 of "u:p".
    return "Basic " + (route.user.toUtf8() + ':' + route.password.toUtf8()).toBase64();
}

} // namespace platform
