#pragma once
#include <QObject>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

class QListWidget;
class QTimer;
class TSendkeys;
namespace platform {
class WebBrowser;
}

// A page of nothing but line breaks would otherwise fill the list with millions of items and
// hold the program for many seconds; a time page needs only its first line.
constexpr std::size_t MaxPageLines = 10000;

// The window that holds the browser. It is never put on the screen: while a fetch runs it is
// "visible" just beyond the right edge of the primary screen, out of the task bar and never
// taking the focus.
class TSource : public QWidget {
    Q_OBJECT
public:
    explicit TSource(QWidget* parent = nullptr);
    ~TSource() override; // runs FormDestroy

    // --- components, in creation order ---
    platform::WebBrowser* Browser1; // fills the client area
    QListWidget* ListBox1;          // the text read from the page, one line per item
    QTimer* Timer1;                 // 1 ms: after a page completed, waits until it is not busy
    QTimer* Timer2;                 // 10 s: running while a fetch waits; its time-out
    TSendkeys* Sendkeys1;           // on offer for pages that want keys typed; unused by a fetch

    // --- handlers ---
    void FormShow();
    void FormDestroy();
    void Browser1DocumentComplete();
    void Browser1NewWindow2(QObject** ppDisp, bool* Cancel);
    void Timer1Timer();
    void Timer2Timer();

protected:
    void showEvent(QShowEvent* event) override;
};

// One browser window per process, made by the first fetch.
extern bool SourceCreated;
extern TSource* Source;

// Reads a web page's body text through a hidden browser window made on first use.
class bSource : public QObject {
    Q_OBJECT
public:
    explicit bSource(QObject* owner = nullptr);

    // The body text of `url`, lines joined by CR LF, or empty text when nothing was read
    // within about ten seconds. `windowTitle`, when not empty, names a window brought to the
    // front first. An address the browser cannot load raises platform::NavigateError.
    std::string GetSource(std::string url, std::string windowTitle);
    // Why the last GetSource returned empty text, short and plain ("connection refused",
    // "no answer within 10 s", "HTTP 404 Not Found" ...); empty after a call that read text.
    const std::string& failureReason() const;
    // Destroys the hidden browser window if it was made; the last call on the component.
    void CloseSource();

    // How long a fetch waits for its page, in milliseconds (10000); tests shorten it.
    static int fetchTimeout();
    static void setFetchTimeout(int ms);
};
