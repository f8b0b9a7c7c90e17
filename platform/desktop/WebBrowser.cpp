#include "platform/desktop/WebBrowser.h"

#include "platform/desktop/WebBrowserFetch.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace platform {

namespace {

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

std::shared_ptr<const HtmlDocument>
documentFromReply(const QString& contentType, const QByteArray& body, const ParseLimits& limits) {
    const QString mime = contentType.section(u';', 0, 0).trimmed().toLower();
    const bool html = mime.isEmpty() || mime == QLatin1String("text/html") ||
                      mime == QLatin1String("application/xhtml+xml");
    if (!html && !mime.startsWith(QLatin1String("text/")))
        return std::make_shared<HtmlDocument>(); // offered for download, not shown
    std::string text = decodePage(body, contentType, html).toStdString();
    if (!html)
        return std::make_shared<HtmlDocument>(std::move(text));
    return std::make_shared<HtmlDocument>(bodyInnerText(text, limits));
}

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent) {}

WebBrowser::~WebBrowser() {
    dropLoad();
    if (reader_.joinable())
        reader_.join();
}

void WebBrowser::Navigate(const std::string& url) {
    const QUrl target(QString::fromStdString(url), QUrl::TolerantMode);
    const QString scheme = target.scheme();
    if (!target.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty())
        throw NavigateError("Cannot open \"" + url + "\": only http and https addresses load");

    dropLoad();
    ++navigation_;
    url_ = target;
    busy_ = true;
    fetch_ = std::make_unique<PageFetch>(target, MaxBodyBytes, MaxRedirects);
    // Queued: the fetch may be deleted by the handler, which must not run inside its code.
    connect(fetch_.get(), &PageFetch::finished, this, &WebBrowser::fetchFinished,
            Qt::QueuedConnection);
    fetch_->start();
}

void WebBrowser::Stop() {
    dropLoad();
    ++navigation_;
    busy_ = false;
}

void WebBrowser::dropLoad() {
    fetch_.reset(); // closes its connection
    if (cancel_)
        cancel_->store(true); // the reader gives up at its next step
    cancel_.reset();
}

void WebBrowser::fetchFinished() {
    if (!fetch_)
        return;
    PageFetch::Result result = fetch_->take();
    fetch_.reset();
    const unsigned n = navigation_;
    if (result.failed) {
        complete(n, std::make_shared<HtmlDocument>());
        return;
    }
    // An earlier reader was cancelled when its load was dropped; it ends at its next step.
    if (reader_.joinable())
        reader_.join();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    reader_ = std::thread([this, n, cancel = cancel_,
                           type = QString::fromLatin1(result.contentType),
                           body = std::move(result.body)]() mutable {
        ParseLimits limits;
        limits.cancel = cancel.get();
        std::shared_ptr<const HtmlDocument> page = documentFromReply(type, body, limits);
        body = QByteArray();
        if (cancel->load())
            return;
        // The destructor joins this thread first, so `this` outlives the call.
        QMetaObject::invokeMethod(
            this, [this, n, page = std::move(page)] { complete(n, page); }, Qt::QueuedConnection);
    });
}

// Completion is announced from the event loop, never from inside the transfer's own code, so
// that a handler may navigate again or stop right away.
void WebBrowser::complete(unsigned navigation, std::shared_ptr<const HtmlDocument> page) {
    if (navigation != navigation_)
        return; // stopped or replaced meanwhile
    cancel_.reset();
    document_ = std::move(page);
    busy_ = false;
    emit DocumentComplete(url_);
}

} // namespace platform
