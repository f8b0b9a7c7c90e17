#pragma once
#include "platform/Error.h"

#include <QByteArray>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// An address the browser cannot load (it is not an http or https address).
class NavigateError : public Error {
public:
    using Error::Error;
};

// The body element of a loaded page.
class HtmlBody {
public:
    explicit HtmlBody(std::string innerText) : innerText_(std::move(innerText)) {}
    // The body's text as the browser renders it, UTF-8, lines separated by LF (an HTML page)
    // or as the server sent them (a plain text page).
    const std::string& InnerText() const { return innerText_; }

private:
    std::string innerText_;
};

// A loaded page.
class HtmlDocument {
public:
    explicit HtmlDocument(std::optional<std::string> bodyText = std::nullopt);
    // Null when the page has no body: nothing could be loaded, a frameset page, or content
    // that is not text.
    const HtmlBody* Body() const { return body_ ? &*body_ : nullptr; }

private:
    std::optional<HtmlBody> body_;
};

// A browser that loads pages without showing them: it fetches an http or https address,
// follows redirects and keeps the page's body text. One page at a time; the reply is awaited
// through the event loop.
//
// A page always completes: an HTTP error status completes with the server's own page, as a
// browser shows it; a transport failure (refused, unknown host, TLS failure, too many
// redirects) completes with a document that has no body. Stop() ends a load without completing
// it.
class WebBrowser : public QWidget {
    Q_OBJECT
public:
    // Reading stops here; the page is made of what was read so far.
    static constexpr qint64 MaxBodyBytes = 4 * 1024 * 1024;
    static constexpr int MaxRedirects = 20;

    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Starts loading `url` (UTF-8), dropping a load in progress. Throws NavigateError, with
    // nothing changed, for an address that is not http or https.
    void Navigate(const std::string& url);
    // Ends the load in progress, if any; DocumentComplete is not raised for it.
    void Stop();
    // True from Navigate until the page completed or was stopped.
    bool Busy() const { return busy_; }
    // The last completed page; null before the first one.
    std::shared_ptr<const HtmlDocument> Document() const { return document_; }

signals:
    // The page of the last Navigate completed; Document() holds it.
    void DocumentComplete(const QUrl& url);
    // The page asks for a new window: a handler may hand back the object to load it in, or
    // cancel. This browser runs no scripts and takes no clicks, so no page asks it.
    void NewWindow2(QObject** ppDisp, bool* Cancel);

private:
    void readBody();
    void replyFinished();
    void dropReply();

    QNetworkAccessManager* net_;
    std::unique_ptr<QNetworkReply> reply_;
    QByteArray body_;
    bool truncated_ = false;
    bool busy_ = false;
    unsigned navigation_ = 0; // numbers the loads, so that a stale completion is dropped
    QUrl url_;
    std::shared_ptr<const HtmlDocument> document_;
};

// The document a browser makes of a reply: `contentType` as the Content-Type header gave it,
// `body` the bytes received. Pure; used by WebBrowser.
std::shared_ptr<const HtmlDocument> documentFromReply(const QString& contentType,
                                                      const QByteArray& body);

} // namespace platform
