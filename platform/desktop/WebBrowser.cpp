#include "platform/desktop/WebBrowser.h"

#include "platform/web/PageFetch.h"

namespace platform {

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
        complete(n, std::make_shared<HtmlDocument>(), 0, result.reason.toStdString());
        return;
    }
    const int status = result.status;
    if (result.body.size() <= InlineParseBytes) {
        // A page this small is read at once; a thread would cost more than the reading.
        complete(n, documentFromReply(QString::fromLatin1(result.contentType), result.body),
                 status);
        return;
    }
    // An earlier reader was cancelled when its load was dropped; it ends at its next step.
    if (reader_.joinable())
        reader_.join();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    reader_ = std::thread([this, n, status, cancel = cancel_,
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
            this, [this, n, status, page = std::move(page)] { complete(n, page, status); },
            Qt::QueuedConnection);
    });
}

// Completion is announced from the event loop, never from inside the transfer's own code, so
// that a handler may navigate again or stop right away.
void WebBrowser::complete(unsigned navigation, std::shared_ptr<const HtmlDocument> page, int status,
                          std::string failure) {
    if (navigation != navigation_)
        return; // stopped or replaced meanwhile
    cancel_.reset();
    document_ = std::move(page);
    status_ = status;
    failure_ = std::move(failure);
    busy_ = false;
    emit DocumentComplete(url_);
}

} // namespace platform
