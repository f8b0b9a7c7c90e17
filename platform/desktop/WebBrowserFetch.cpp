#include "platform/desktop/WebBrowserFetch.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

#include <zlib.h>

#include <algorithm>

namespace platform {

namespace {

constexpr qint64 readPiece = 64 * 1024;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The system's proxy for `url`, except for this machine itself, which a browser never reaches
// through a proxy.
QNetworkProxy proxyFor(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        QHostAddress(host).isLoopback())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> list =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    return list.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
}

// Where the head ends: the index just past its blank line, or -1.
qsizetype headEnd(const QByteArray& in) {
    const qsizetype crlf = in.indexOf("\r\n\r\n");
    const qsizetype lf = in.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 2 <= lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

bool parseLength(const QByteArray& text, qint64* out) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.size() > 18 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *out = t.toLongLong();
    return true;
}

} // namespace

std::optional<ResponseHead> parseResponseHead(const QByteArray& head, QString* why) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    ResponseHead h;
    const QByteArray status = lines.value(0);
    const QList<QByteArray> parts = status.split(' ');
    bool numeric = false;
    if (parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3)
        h.status = parts[1].toInt(&numeric);
    if (!numeric || h.status < 100) {
        *why = QStringLiteral("not an HTTP/1 response");
        return std::nullopt;
    }
    bool haveLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue; // not a field; browsers pass over it
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-type") {
            h.contentType = value;
        } else if (name == "content-encoding") {
            h.contentEncoding = value.toLower();
        } else if (name == "location") {
            h.location = value;
        } else if (name == "transfer-encoding") {
            h.chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
        } else if (name == "content-length") {
            // A list of equal values is one length; different ones leave the body's end open
            // to whoever reads it, so the response is not trusted.
            for (const QByteArray& item : value.split(',')) {
                qint64 n = 0;
                if (!parseLength(item, &n)) {
                    *why = QStringLiteral("a Content-Length that is not a number");
                    return std::nullopt;
                }
                if (haveLength && n != h.contentLength) {
                    *why = QStringLiteral("two different Content-Length fields");
                    return std::nullopt;
                }
                h.contentLength = n;
                haveLength = true;
            }
        }
    }
    if (h.chunked)
        h.contentLength = -1;
    return h;
}

// The body's content coding undone as it arrives, never past the room it is given.
class PageFetch::Inflater {
public:
    explicit Inflater(bool gzip) : gzip_(gzip) {}
    ~Inflater() {
        if (started_)
            inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Appends the decoded form of `data` to `out` up to `limit` bytes in all; false when the
    // data is not in the coding.
    bool feed(const char* data, qsizetype size, QByteArray* out, qint64 limit) {
        if (ended_ || size == 0)
            return true;
        if (!started_) {
            // "deflate" is meant as zlib data, but some servers send it raw.
            const bool zlibHeader = (static_cast<unsigned char>(data[0]) & 0x0f) == 8;
            const int bits = gzip_ ? 15 + 16 : zlibHeader ? 15 : -15;
            if (inflateInit2(&z_, bits) != Z_OK)
                return false;
            started_ = true;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = uInt(size);
        while (out->size() < limit) {
            const qsizetype had = out->size();
            const qsizetype room = std::min<qint64>(readPiece, limit - had);
            out->resize(had + room);
            z_.next_out = reinterpret_cast<Bytef*>(out->data() + had);
            z_.avail_out = uInt(room);
            const int r = inflate(&z_, Z_NO_FLUSH);
            out->resize(had + room - qsizetype(z_.avail_out));
            if (r == Z_STREAM_END) {
                ended_ = true;
                return true;
            }
            if (r == Z_BUF_ERROR || (r == Z_OK && z_.avail_in == 0 && z_.avail_out > 0))
                return true; // everything given is decoded
            if (r != Z_OK)
                return false;
        }
        return true;
    }

private:
    bool gzip_;
    bool started_ = false;
    bool ended_ = false;
    z_stream z_{};
};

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
    // This may run inside one of the socket's own signals.
    socket_.release()->deleteLater();
}

void PageFetch::connectTo(const QUrl& url) {
    dropSocket();
    url_ = url;
    in_.clear();
    stage_ = Stage::Head;
    head_ = {};
    left_ = -1;
    inflater_.reset();
    result_ = {};

    const bool tls = url.scheme() == QLatin1String("https");
    if (tls && !QSslSocket::supportsSsl()) {
        fail();
        return;
    }
    socket_.reset(tls ? new QSslSocket : new QTcpSocket);
    socket_->setReadBufferSize(readPiece);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &PageFetch::readSome);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &PageFetch::closed);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) {
                if (e == QAbstractSocket::RemoteHostClosedError)
                    closed();
                else
                    fail();
            });

    QString host = url.host();
    quint16 port = quint16(url.port(tls ? 443 : 80));
    QNetworkProxy proxy = proxyFor(url);
    viaProxy_ = false;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        if (!tls) {
            // A plain request goes to the proxy itself, naming the whole address.
            viaProxy_ = true;
            host = proxy.hostName();
            port = proxy.port();
            socket_->setProxy(QNetworkProxy::NoProxy);
        } else {
            proxy.setType(QNetworkProxy::HttpProxy); // a tunnel through it
            socket_->setProxy(proxy);
        }
        break;
    case QNetworkProxy::Socks5Proxy:
        socket_->setProxy(proxy);
        break;
    default:
        socket_->setProxy(QNetworkProxy::NoProxy);
        break;
    }
    if (tls) {
        auto* s = static_cast<QSslSocket*>(socket_.get());
        connect(s, &QSslSocket::encrypted, this, &PageFetch::sendRequest);
        s->connectToHostEncrypted(host, port);
    } else {
        connect(socket_.get(), &QTcpSocket::connected, this, &PageFetch::sendRequest);
        socket_->connectToHost(host, port);
    }
}

void PageFetch::sendRequest() {
    QByteArray target =
        viaProxy_
            ? url_.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment)
            : url_.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url_.port() != -1)
        host += ':' + QByteArray::number(url_.port());
    socket_->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                   "\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\n"
                   "Accept-Encoding: gzip, deflate\r\nAccept-Language: en-US,*\r\n"
                   "Connection: close\r\n\r\n");
}

void PageFetch::readSome() {
    QTcpSocket* const socket = socket_.get();
    while (!over_ && socket_.get() == socket && socket->bytesAvailable() > 0) {
        // What has arrived, not a whole piece: a buffer of the piece's size for a page of a
        // few bytes would be allocated and dropped on every read, and such a transient block
        // leaves the allocator keeping that much more memory for good.
        in_ += socket->read(std::min(readPiece, socket->bytesAvailable()));
        if (!takeBody())
            return;
    }
}

// Works through what has arrived; false once the transfer ended or moved elsewhere.
bool PageFetch::takeBody() {
    for (;;) {
        switch (stage_) {
        case Stage::Head:
            if (!takeHead())
                return false;
            if (stage_ == Stage::Head)
                return true; // waiting for more of the head
            break;
        case Stage::Body:
        case Stage::ChunkData: {
            const qsizetype n =
                left_ < 0 ? in_.size() : qsizetype(std::min<qint64>(left_, in_.size()));
            if (n == 0 && left_ != 0)
                return true;
            const bool ok = deliver(in_.constData(), n);
            in_.remove(0, n);
            if (!ok)
                return false;
            if (left_ > 0)
                left_ -= n;
            if (left_ == 0) {
                if (stage_ == Stage::Body) {
                    finish();
                    return false;
                }
                stage_ = Stage::ChunkEnd;
            }
            break;
        }
        case Stage::ChunkEnd:
            if (in_.startsWith("\r\n"))
                in_.remove(0, 2);
            else if (in_.startsWith('\n'))
                in_.remove(0, 1);
            else if (in_.size() < 2 && (in_.isEmpty() || in_[0] == '\r'))
                return true;
            else {
                fail();
                return false;
            }
            stage_ = Stage::ChunkSize;
            break;
        case Stage::ChunkSize: {
            const std::optional<QByteArray> line = takeLine(MaxChunkLine);
            if (!line)
                return !over_; // the rest of the line is awaited, or it was too long
            const qsizetype cut = line->indexOf(';');
            const QByteArray digits = (cut < 0 ? *line : line->left(cut)).trimmed();
            bool ok = false;
            const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
            if (!ok || size < 0) {
                fail();
                return false;
            }
            left_ = size;
            stage_ = size == 0 ? Stage::Trailer : Stage::ChunkData;
            break;
        }
        case Stage::Trailer: {
            const std::optional<QByteArray> line = takeLine(MaxHeadBytes);
            if (!line)
                return !over_; // the rest of the line is awaited, or it was too long
            if (line->isEmpty() || *line == "\r") {
                finish();
                return false;
            }
            break;
        }
        case Stage::Done:
            return false;
        }
    }
}

// The next line of what has arrived, without its LF, taken out of it; none while its end has
// not arrived. A line still without an end past `limit` bytes fails the transfer.
std::optional<QByteArray> PageFetch::takeLine(qsizetype limit) {
    const qsizetype nl = in_.indexOf('\n');
    if (nl < 0) {
        if (in_.size() > limit)
            fail();
        return std::nullopt;
    }
    QByteArray line = in_.left(nl);
    in_.remove(0, nl + 1);
    return line;
}

bool PageFetch::takeHead() {
    const qsizetype end = headEnd(in_);
    if (end < 0 || end > MaxHeadBytes) {
        if (in_.size() > MaxHeadBytes || end > MaxHeadBytes) {
            fail(); // a head without end must not outlast the time-out or fill the memory
            return false;
        }
        return true;
    }
    QString why;
    const std::optional<ResponseHead> head = parseResponseHead(in_.left(end), &why);
    in_.remove(0, end);
    if (!head) {
        fail();
        return false;
    }
    if (head->status < 200 && head->status != 101)
        return true; // an interim response; the real one follows
    head_ = *head;

    if (isRedirect(head_.status) && !head_.location.isEmpty()) {
        const QUrl next = url_.resolved(QUrl::fromEncoded(head_.location));
        const QString scheme = next.scheme();
        const bool secureToPlain =
            url_.scheme() == QLatin1String("https") && scheme == QLatin1String("http");
        if (redirectsLeft_ <= 0 || next.host().isEmpty() || secureToPlain ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            fail();
            return false;
        }
        --redirectsLeft_;
        connectTo(next);
        return false;
    }

    result_.contentType = head_.contentType;
    if (head_.contentEncoding == "gzip" || head_.contentEncoding == "x-gzip" ||
        head_.contentEncoding == "deflate")
        inflater_ = std::make_unique<Inflater>(head_.contentEncoding != "deflate");
    if (head_.status == 204 || head_.status == 304 || head_.contentLength == 0) {
        finish();
        return false;
    }
    stage_ = head_.chunked ? Stage::ChunkSize : Stage::Body;
    left_ = head_.chunked ? -1 : head_.contentLength;
    return true;
}

// Adds decoded body bytes; false once the transfer ended (the body is full, or the coding is
// broken).
bool PageFetch::deliver(const char* data, qsizetype size) {
    QByteArray& body = result_.body;
    if (inflater_) {
        if (!inflater_->feed(data, size, &body, maxBody_)) {
            fail();
            return false;
        }
    } else {
        body.append(data, qsizetype(std::min<qint64>(size, maxBody_ - body.size())));
    }
    if (body.size() < maxBody_)
        return true;
    // Enough: the page is made of what was read; the rest is never fetched or decoded.
    result_.truncated = true;
    finish();
    return false;
}

void PageFetch::closed() {
    if (over_)
        return;
    readSome();
    if (over_)
        return;
    if (stage_ == Stage::Body && left_ < 0)
        finish(); // the body ends with the connection
    else
        fail(); // cut short: no head yet, or less body than announced
}

void PageFetch::fail() {
    result_ = {};
    result_.failed = true;
    finish();
}

void PageFetch::finish() {
    if (over_)
        return;
    over_ = true;
    stage_ = Stage::Done;
    dropSocket();
    emit finished();
}

} // namespace platform
