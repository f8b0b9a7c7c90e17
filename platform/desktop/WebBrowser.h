#pragma once
#include "platform/text/Error.h"
#include "platform/web/HtmlDocument.h"

#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace platform {

class PageFetch;

// An address the browser cannot load (it is not an http or https address).
class NavigateError : public Error {
public:
    using Error::Error;
};

// A browser that loads pages without showing them: it fetches an http or https address,
// follows redirects and keeps the page's body text. One page at a time; the reply is awaited
// through the event loop, and a page larger than InlineParseBytes is read on a thread of its
// own, so that no page can hold the caller's thread.
//
// A page always completes: an HTTP error status completes with the server's own page, as a
// browser shows it; a transport failure (refused, unknown host, TLS failure, too many
// redirects, a response head past its bound or with two different lengths) completes with a
// document that has no body, and so does a page the parser gave up on (see bodyInnerText).
// Stop() ends a load without completing it, the transfer and the reading included.
class WebBrowser : public QWidget {
    Q_OBJECT
public:
    // Reading stops here; the page is made of what was read so far. A page of this size takes
    // the parser up to about its whole memory budget (ParseLimits).
    static constexpr qint64 MaxBodyBytes = 1024 * 1024;
    static constexpr int MaxRedirects = 20;
    // A page up to this size is read on the caller's thread: whatever its markup, the parser's
    // bounds keep that well under a millisecond, less than handing it to a thread and back.
    static constexpr qsizetype InlineParseBytes = 1024;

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
    // Why the last completed page has no body because nothing could be loaded ("connection
    // refused", "certificate has expired" ...); empty when a response came.
    const std::string& failureReason() const { return failure_; }
    // The HTTP status of the last completed page; 0 when no response came.
    int status() const { return status_; }

signals:
    // The page of the last Navigate completed; Document() holds it.
    void DocumentComplete(const QUrl& url);
    // The page asks for a new window: a handler may hand back the object to load it in, or
    // cancel. This browser runs no scripts and takes no clicks, so no page asks it.
    void NewWindow2(QObject** ppDisp, bool* Cancel);

private:
    void fetchFinished();
    void complete(unsigned navigation, std::shared_ptr<const HtmlDocument> page, int status,
                  std::string failure = {});
    void dropLoad();

    std::unique_ptr<PageFetch> fetch_;
    // The page being read, abandoned through `cancel_`; joined before the next one starts.
    std::thread reader_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool busy_ = false;
    unsigned navigation_ = 0; // numbers the loads, so that a stale completion is dropped
    QUrl url_;
    std::shared_ptr<const HtmlDocument> document_;
    std::string failure_;
    int status_ = 0;
};

} // namespace platform
