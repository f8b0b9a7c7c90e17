#include "platform/web/PageFetch.h"

#include "platform/os/ConnectionEnd.h"
#include "platform/text/OneLine.h"
#include "platform/web/HttpRequest.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace platform {

namespace {

// "HTTP 404 Not Found": the code and the server's reason phrase, made safe to show.
QString statusReason(const ResponseHead& head) {
    const std::string phrase = escapeControls(head.reasonPhrase.left(80).toStdString());
    return QStringLiteral("HTTP %1 %2")
        .arg(head.status)
        .arg(QString::fromLatin1(phrase.data(), qsizetype(phrase.size())))
        .trimmed();
}

constexpr qint64 readPiece = 64 * 1024;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The certificate problems a user can act on, in plain words; others as the TLS library says.
QString sslFailure(const QList<QSslError>& errors) {
    QStringList said;
    for (const QSslError& e : errors) {
        QString text;
        switch (e.error()) {
        case QSslError::CertificateExpired:
            text = QStringLiteral("certificate has expired");
            break;
        case QSslError::CertificateNotYetValid:
            text = QStringLiteral("certificate is not yet valid");
            break;
        case QSslError::HostNameMismatch:
            text = QStringLiteral("host name does not match the certificate");
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            text = QStringLiteral("certificate is not trusted");
            break;
        case QSslError::CertificateRevoked:
            text = QStringLiteral("certificate has been revoked");
            break;
        default:
            text = QStringLiteral("TLS: ") + e.errorString();
            break;
        }
        if (!said.contains(text))
            said.append(text);
    }
    return said.join(QStringLiteral("; "));
}

// A handshake the other end did not answer in TLS at all, typically with plain HTTP (a server
// on the wrong port, or a proxy's tunnel that leads to one): the TLS library's words for that
// ("wrong version number") do not say it. `peer` names who was to answer in TLS.
QString handshakeFailure(const QString& said, const QString& peer) {
    if (said.contains(QLatin1String("wrong version number"), Qt::CaseInsensitive) ||
        said.contains(QLatin1String("packet length too long"), Qt::CaseInsensitive))
        return QStringLiteral("TLS handshake failed: %1 answered without TLS (plain HTTP?)")
            .arg(peer);
    return QStringLiteral("TLS handshake failed: ") + said;
}

} // namespace

PageFetch::PageFetch(const QUrl& url, qint64 maxBody, int maxRedirects, QObject* parent)
    : QObject(parent), url_(url), maxBody_(maxBody), redirectsLeft_(maxRedirects) {}

PageFetch::~PageFetch() {
    over_ = true;
    dropSocket();
}

void PageFetch::start() {
    connectTo(url_);
}

void PageFetch::abort() {
    over_ = true;
    dropSocket();
}

void PageFetch::dropSocket() {
    if (!socket_)
        return;
    socket_->disconnect(this);
    socket_->abort();
    end_.reset();
    // This may run inside one of the socket's own signals.
    socket_.release()->deleteLater();
}

void PageFetch::connectTo(const QUrl& url) {
    dropSocket();
    url_ = url;
    reader_ = std::make_unique<ResponseReader>(maxBody_);
    sslErrors_.clear();
    result_ = {};
    viaProxy_ = tunneling_ = false;

    const bool tls = url.scheme() == QLatin1String("https");
    route_ = proxyForUrl(url);
    using Kind = ProxyRoute::Kind;
    if (route_.kind == Kind::Refused) {
        fail(route_.reason); // a proxy is set: going direct behind the user's back is no answer
        return;
    }
    if (tls && route_.kind == Kind::Https) {
        fail(QStringLiteral("an https address through an https proxy (%1) is not supported")
                 .arg(QString::fromLatin1(route_.variable)));
        return;
    }
    const bool tlsToProxy = !tls && route_.kind == Kind::Https;
    if ((tls || tlsToProxy) && !QSslSocket::supportsSsl()) {
        fail(QStringLiteral("TLS is not available"));
        return;
    }
    socket_.reset(tls || tlsToProxy ? new QSslSocket : new QTcpSocket);
    socket_->setReadBufferSize(readPiece);
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &PageFetch::readSome);
    connect(socket_.get(), &QTcpSocket::disconnected, this, [this] { closed(true); });
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &PageFetch::socketError);
    // Qt reports a reset as the peer's close: the connection itself tells them apart.
    connect(socket_.get(), &QTcpSocket::connected, this,
            [this] { end_ = std::make_unique<ConnectionEnd>(socket_->socketDescriptor()); });
    if (auto* s = qobject_cast<QSslSocket*>(socket_.get())) {
        connect(s, &QSslSocket::sslErrors, this,
                [this](const QList<QSslError>& errors) { sslErrors_ += errors; });
        connect(s, &QSslSocket::encrypted, this, &PageFetch::sendRequest);
    }

    QString host = url.host();
    quint16 port = quint16(url.port(tls ? 443 : 80));
    switch (route_.kind) {
    case Kind::Http:
    case Kind::Https:
        host = route_.host;
        port = route_.port;
        viaProxy_ = sentToProxy(url, route_);
        tunneling_ = tls;
        break;
    case Kind::Socks5:
        socket_->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, route_.host, route_.port,
                                        route_.user, route_.password));
        break;
    default:
        break;
    }
    if (tunneling_) {
        connect(socket_.get(), &QTcpSocket::connected, this, &PageFetch::sendConnect);
        socket_->connectToHost(host, port);
    } else if (tls || tlsToProxy) {
        static_cast<QSslSocket*>(socket_.get())->connectToHostEncrypted(host, port);
    } else {
        connect(socket_.get(), &QTcpSocket::connected, this, &PageFetch::sendRequest);
        socket_->connectToHost(host, port);
    }
}

// A tunnel through the proxy to the https address; TLS starts once the proxy agreed.
void PageFetch::sendConnect() {
    socket_->write(connectRequestHead(url_, route_));
}

void PageFetch::sendRequest() {
    socket_->write(getRequestHead(url_, route_));
}

void PageFetch::readSome() {
    QTcpSocket* const socket = socket_.get();
    while (!over_ && socket_.get() == socket && socket->bytesAvailable() > 0) {
        // What has arrived, not a whole piece: a buffer of the piece's size for a page of a
        // few bytes would be allocated and dropped on every read, and such a transient block
        // leaves the allocator keeping that much more memory for good.
        if (!feed(socket->read(std::min(readPiece, socket->bytesAvailable()))))
            return;
    }
}

// Hands bytes to the reader and acts on what it found; false once this transfer is over or
// moved elsewhere (a redirect, a tunnel's TLS start).
bool PageFetch::feed(const QByteArray& bytes) {
    ResponseReader::Progress p = reader_->add(bytes);
    for (;;) {
        switch (p) {
        case ResponseReader::Progress::More:
            return true;
        case ResponseReader::Progress::Failed:
            fail(tunneling_ ? QStringLiteral("proxy: ") + reader_->reason() : reader_->reason());
            return false;
        case ResponseReader::Progress::Done:
            finish();
            return false;
        case ResponseReader::Progress::Head:
            if (!(tunneling_ ? takeProxyAnswer() : takeHead()))
                return false;
            p = reader_->add({});
            break;
        }
    }
}

bool PageFetch::takeProxyAnswer() {
    const ResponseHead& head = reader_->head();
    if (head.status < 200 || head.status > 299) {
        fail(QStringLiteral("proxy refused: %1 %2")
                 .arg(head.status)
                 .arg(QString::fromLatin1(head.reasonPhrase.left(80)))
                 .trimmed());
        return false;
    }
    if (!reader_->buffered().isEmpty()) {
        fail(QStringLiteral("proxy: data before the tunnel was made"));
        return false;
    }
    tunneling_ = false;
    reader_ = std::make_unique<ResponseReader>(maxBody_);
    auto* s = static_cast<QSslSocket*>(socket_.get());
    s->setPeerVerifyName(url_.host());
    s->startClientEncryption();
    return false;
}

bool PageFetch::takeHead() {
    const ResponseHead& head = reader_->head();
    if (isRedirect(head.status) && !head.location.isEmpty()) {
        const QUrl next = url_.resolved(QUrl::fromEncoded(head.location));
        const QString scheme = next.scheme();
        if (redirectsLeft_ <= 0) {
            fail(QStringLiteral("too many redirects"));
        } else if (url_.scheme() == QLatin1String("https") && scheme == QLatin1String("http")) {
            fail(QStringLiteral("redirect from https to http refused"));
        } else if (next.host().isEmpty() ||
                   (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            fail(QStringLiteral("redirect to an address that is not http or https"));
        } else {
            --redirectsLeft_;
            connectTo(next);
        }
        return false;
    }
    // Only a page the server says it found is a page: an error page's body (a 404 page's "Not
    // Found") is never read, let alone taken for the time.
    if (head.status < 200 || head.status > 299) {
        fail(statusReason(head));
        return false;
    }
    return true;
}

void PageFetch::closed(bool orderly) {
    if (over_)
        return;
    readSome();
    if (over_)
        return;
    if (reader_->end(orderly) == ResponseReader::Progress::Done)
        finish();
    else
        fail(tunneling_ ? QStringLiteral("proxy closed the connection") : reader_->reason());
}

void PageFetch::socketError(QAbstractSocket::SocketError error) {
    if (over_)
        return;
    const bool toProxy = route_.kind != ProxyRoute::Kind::Direct && (viaProxy_ || tunneling_);
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        closed(!(end_ && end_->wasReset()));
        return;
    case QAbstractSocket::ConnectionRefusedError:
        fail(toProxy ? QStringLiteral("proxy refused the connection")
                     : QStringLiteral("connection refused"));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(toProxy ? QStringLiteral("proxy host not found") : QStringLiteral("host not found"));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(sslErrors_.isEmpty()
                 ? handshakeFailure(socket_->errorString(),
                                    route_.kind == ProxyRoute::Kind::Http
                                        ? QStringLiteral("the far end of the proxy's tunnel")
                                    : route_.kind == ProxyRoute::Kind::Https
                                        ? QStringLiteral("the proxy")
                                        : QStringLiteral("the server"))
                 : sslFailure(sslErrors_));
        return;
    case QAbstractSocket::ProxyConnectionRefusedError:
        fail(QStringLiteral("proxy refused the connection"));
        return;
    case QAbstractSocket::ProxyNotFoundError:
        fail(QStringLiteral("proxy host not found"));
        return;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        fail(QStringLiteral("proxy refused: authentication required"));
        return;
    default:
        fail(socket_ ? socket_->errorString() : QStringLiteral("connection failed"));
        return;
    }
}

void PageFetch::fail(const QString& why) {
    if (over_)
        return;
    result_ = {};
    result_.failed = true;
    result_.reason = why;
    over_ = true;
    dropSocket();
    emit finished();
}

void PageFetch::finish() {
    if (over_)
        return;
    over_ = true;
    result_.status = reader_->head().status;
    result_.contentType = reader_->head().contentType;
    result_.truncated = reader_->truncated();
    result_.body = reader_->takeBody();
    dropSocket();
    emit finished();
}

} // namespace platform
