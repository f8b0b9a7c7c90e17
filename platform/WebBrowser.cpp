#include "platform/WebBrowser.h"

#include "platform/InnerText.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace platform {

namespace {

// The system's proxy settings, except for this machine itself, which a browser never reaches
// through a proxy.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

QString charsetParameter(const QString& contentType) {
    const QStringList parts = contentType.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
            QString name = p.mid(8).trimmed();
            if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\''))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

// A charset named by a <meta> element near the start of the page.
QString metaCharset(const QByteArray& body) {
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta[^>]+charset\s*=\s*["']?\s*([A-Za-z0-9_:.+-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(body.left(1024));
    const QRegularExpressionMatch m = meta.match(head);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool decodeWith(QStringDecoder decoder, const QByteArray& body, QString* out) {
    if (!decoder.isValid())
        return false;
    *out = decoder.decode(body);
    return true;
}

// The page as text, in the order a browser settles its encoding: byte order mark, the
// Content-Type charset, a <meta> charset, then UTF-8 when the bytes are valid UTF-8 and the
// West European code page when not.
QString decodePage(const QByteArray& body, const QString& contentType, bool html) {
    QString text;
    if (const auto bom = QStringConverter::encodingForData(body))
        if (decodeWith(QStringDecoder(*bom), body, &text))
            return text;
    const QString declared = charsetParameter(contentType);
    if (!declared.isEmpty() &&
        decodeWith(QStringDecoder(declared.toLatin1().constData()), body, &text))
        return text;
    if (html) {
        const QString named = metaCharset(body);
        if (!named.isEmpty() &&
            decodeWith(QStringDecoder(named.toLatin1().constData()), body, &text))
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    if (decodeWith(QStringDecoder("windows-1252"), body, &text))
        return text;
    return QString::fromLatin1(body);
}

} // namespace

HtmlDocument::HtmlDocument(std::optional<std::string> bodyText) {
    if (bodyText)
        body_.emplace(std::move(*bodyText));
}

std::shared_ptr<const HtmlDocument> documentFromReply(const QString& contentType,
                                                      const QByteArray& body) {
    const QString mime = contentType.section(u';', 0, 0).trimmed().toLower();
    const bool html = mime.isEmpty() || mime == QLatin1String("text/html") ||
                      mime == QLatin1String("application/xhtml+xml");
    if (!html && !mime.startsWith(QLatin1String("text/")))
        return std::make_shared<HtmlDocument>(); // offered for download, not shown
    std::string text = decodePage(body, contentType, html).toStdString();
    if (!html)
        return std::make_shared<HtmlDocument>(std::move(text));
    return std::make_shared<HtmlDocument>(bodyInnerText(text));
}

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent), net_(new QNetworkAccessManager(this)) {
    net_->setProxyFactory(new SystemProxyFactory);
    net_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

WebBrowser::~WebBrowser() {
    dropReply();
}

void WebBrowser::Navigate(const std::string& url) {
    const QUrl target(QString::fromStdString(url), QUrl::TolerantMode);
    const QString scheme = target.scheme();
    if (!target.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty())
        throw NavigateError("Cannot open \"" + url + "\": only http and https addresses load");

    dropReply();
    ++navigation_;
    url_ = target;
    busy_ = true;
    QNetworkRequest request(target);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    reply_.reset(net_->get(request));
    reply_->setReadBufferSize(64 * 1024);
    connect(reply_.get(), &QNetworkReply::readyRead, this, &WebBrowser::readBody);
    connect(reply_.get(), &QNetworkReply::finished, this, &WebBrowser::replyFinished);
}

void WebBrowser::Stop() {
    dropReply();
    ++navigation_;
    busy_ = false;
}

void WebBrowser::dropReply() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_.reset();
    }
    body_.clear();
    truncated_ = false;
}

void WebBrowser::readBody() {
    if (!reply_ || truncated_)
        return;
    body_ += reply_->read(MaxBodyBytes - body_.size());
    if (body_.size() < MaxBodyBytes)
        return;
    // Enough: the page is made of what was read, the rest is never fetched.
    truncated_ = true;
    reply_->disconnect(this);
    reply_->abort();
    replyFinished();
}

void WebBrowser::replyFinished() {
    if (!truncated_) {
        readBody();
        if (truncated_)
            return; // readBody completed the page
        reply_->disconnect(this);
    }
    const QNetworkReply::NetworkError error = reply_->error();
    const bool statusReceived =
        reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Errors below the content range come from the connection, not from a status the server
    // sent with a page of its own.
    const bool transportFailure = !truncated_ && error != QNetworkReply::NoError &&
                                  (!statusReceived || error < QNetworkReply::ContentAccessDenied);
    std::shared_ptr<const HtmlDocument> page =
        transportFailure
            ? std::make_shared<HtmlDocument>()
            : documentFromReply(QString::fromLatin1(reply_->rawHeader("Content-Type")), body_);
    body_.clear();
    // Completion is announced from the event loop, not from inside the reply's own signal, so
    // that a handler may navigate again or stop (and so delete this reply) right away.
    QTimer::singleShot(0, this, [this, n = navigation_, page] {
        if (n != navigation_)
            return; // stopped or replaced meanwhile
        reply_.reset();
        truncated_ = false;
        document_ = page;
        busy_ = false;
        emit DocumentComplete(url_);
    });
}

} // namespace platform
