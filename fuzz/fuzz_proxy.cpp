// The proxy rules and the request heads: an address and the proxy variables, one a line
// (address, http_proxy, https_proxy, all_proxy, no_proxy). This machine is always reached
// directly; a proxy that is set is never bypassed unless no_proxy says so; every request head
// is one line per field, each ending in CR LF, then the empty line.
#include "FuzzSupport.h"
#include "platform/web/HttpRequest.h"
#include "platform/web/ProxyEnvironment.h"

#include <QHostAddress>
#include <QList>

#include <array>
#include <cstring>

using fuzzsupport::check;

namespace {

using Kind = platform::ProxyRoute::Kind;

// This machine by name or address, worked out apart from the rules under test.
bool isThisMachine(const QString& host) {
    QString h = host.toLower();
    if (h.endsWith(u'.'))
        h.chop(1);
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress a(h);
    if (a.isNull())
        return false;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped)
        return (v4 >> 24) == 127 || v4 == 0;
    return a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv6);
}

// The head's lines: each ends in CR LF and holds no other CR or LF; the last is empty.
QList<QByteArray> headLines(const QByteArray& head) {
    check(head.endsWith("\r\n\r\n"), "a request head ends in an empty line");
    QList<QByteArray> lines = head.chopped(4).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        if (i + 1 < lines.size()) {
            check(line.endsWith('\r'), "every line of a request head ends in CR LF");
            line.chop(1);
        }
        check(!line.contains('\r') && !line.contains('\n') && !line.contains('\0'),
              "a line of a request head holds no CR, LF or NUL");
    }
    return lines;
}

void checkFields(const QList<QByteArray>& lines) {
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(": ");
        check(colon > 0 && !lines[i].left(colon).contains(' '),
              "every line after the request line is one field, \"Name: value\"");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    std::array<QByteArray, 5> in{};
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(in.size()); ++i)
        in[std::size_t(i)] = parts[i];
    const QUrl url = QUrl::fromEncoded(in[0]);
    const char* const names[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};
    const auto getenv = [&](const char* name) {
        for (std::size_t i = 0; i < 4; ++i)
            if (std::strcmp(name, names[i]) == 0)
                return in[i + 1];
        return QByteArray();
    };
    const platform::ProxyRoute route = platform::proxyForUrl(url, getenv);

    if (isThisMachine(url.host()))
        check(route.kind == Kind::Direct, "this machine is always reached directly");
    const bool tls = url.scheme() == QLatin1String("https");
    const bool proxySet = !in[tls ? 2 : 1].trimmed().isEmpty() || !in[3].trimmed().isEmpty();
    if (proxySet && in[4].trimmed().isEmpty() && !isThisMachine(url.host()))
        check(route.kind != Kind::Direct, "a proxy that is set is never bypassed without no_proxy");
    if (route.kind == Kind::Refused)
        check(!route.reason.isEmpty(), "a refused proxy says why");

    // The heads of the addresses the reader goes to: http or https with a host.
    if (!url.isValid() || url.host().isEmpty() || (!tls && url.scheme() != QLatin1String("http")))
        return 0;
    const QList<QByteArray> get = headLines(platform::getRequestHead(url, route));
    check(get.size() == 7 + (platform::sentToProxy(url, route) && !route.user.isEmpty()),
          "a GET carries its request line and its fields, nothing more");
    const QList<QByteArray> request = get[0].split(' ');
    check(request.size() == 3 && request[0] == "GET" && !request[1].isEmpty() &&
              request[2] == "HTTP/1.1",
          "the request line is GET, a target without blanks and the version");
    checkFields(get);
    if (tls && route.kind == Kind::Http) {
        const QList<QByteArray> tunnel = headLines(platform::connectRequestHead(url, route));
        check(tunnel.size() == 2 + !route.user.isEmpty(),
              "a CONNECT carries its request line and its fields, nothing more");
        check(tunnel[0].startsWith("CONNECT ") && tunnel[0].count(' ') == 2,
              "the CONNECT line is the method, the authority and the version");
        checkFields(tunnel);
    }
    return 0;
}
