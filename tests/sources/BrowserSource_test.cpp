#include "sources/BrowserSource.h"

#include "platform/desktop/WebBrowser.h"
#include "platform/os/EventLoop.h"
#include "platform/text/TextLines.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/PageServer.h"
#include "tests/support/ScopedValue.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using testsupport::fake;

namespace {

using testsupport::http;
using testsupport::PageServer;

const QByteArray TimeLine = "24/12/07, 15:22:10";

class GetSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake().reset();
        server.add("/time", {http(200, "text/html", "<html><body>" + TimeLine + "<br></body>")});
        server.add("/silent", {{}, 0, true});
    }
    void TearDown() override {
        platform::setEnding(false);
        source.CloseSource();
    }

    // A fetch that should end on its time-out: short, unless the test needs the real one.
    std::string fetchSilent(int timeoutMs = 700) {
        bSource::setFetchTimeout(timeoutMs);
        std::string text = source.GetSource(server.url("/silent"), "");
        bSource::setFetchTimeout(5000);
        return text;
    }

    testsupport::ScopedValue<int> timeout{&bSource::fetchTimeout, &bSource::setFetchTimeout, 5000};
    PageServer server;
    bSource source;
};

TEST_F(GetSourceTest, ReturnsTheBodyTextLinesJoinedByCrLf) {
    struct Row {
        const char* path;
        QByteArray type, body;
        std::string text;
    };
    const Row rows[] = {
        {"/line", "text/html", "<body>" + TimeLine + "<br></body>", TimeLine.toStdString()},
        {"/plain-line", "text/plain", TimeLine + "\r\n", TimeLine.toStdString()},
        {"/plain3", "text/plain; charset=utf-8", "a\nb\nc", "a\r\nb\r\nc"},
        {"/pre3", "text/html", "<pre>a\nb\nc</pre>", "a\r\nb\r\nc"},
        {"/plain-empty-line", "text/plain", "a\n\nb\n", "a\r\n\r\nb"},
        {"/html-empty-line", "text/html", "a<br><br>b", "a\r\n\r\nb"},
        {"/plain-kept", "text/plain", "  a   b\r\n\tc\rd", "  a   b\r\n\tc\r\nd"},
        {"/plain-nul", "text/plain", QByteArray("a\nb\0c", 5), "a\r\nb"},
        {"/blocks", "text/html; charset=iso-8859-1",
         "<head><title>T</title><style>p{}</style></head><body><script>x()</script>"
         "<div>one  two</div><p>three</p>four<br>five\xe9<table><tr><td>6</td><td>7</td></tr>"
         "</table></body>",
         "one two\r\n\r\nthree\r\n\r\nfour\r\nfive\u00e9\r\n6\t7"},
        {"/untyped", "", "<p>x</p>", "x"},
        // Past the size read at once: the same text through the reading thread.
        {"/large", "text/html; charset=us-ascii",
         "<body>" + TimeLine + "<br><!--" +
             QByteArray(platform::WebBrowser::InlineParseBytes, 'x') + "--></body>",
         TimeLine.toStdString()},
        {"/empty", "text/html", "", ""},
        {"/not-text", "application/octet-stream", "x", ""},
    };
    for (const Row& r : rows)
        server.add(r.path, {http(200, r.type, r.body)});
    for (const Row& r : rows)
        EXPECT_EQ(source.GetSource(server.url(r.path), ""), r.text) << r.path;
}

// An error status is a failure like any other: its page is never read. Failures complete at
// once with an empty document.
TEST_F(GetSourceTest, ErrorStatusesAndFailuresGiveNothing) {
    server.add("/missing", {http(404, "text/html", "<h1>Not Found</h1><p>Nothing here</p>")});
    server.add("/broken", {http(500, "text/plain", "oops")});
    server.add("/moved", {http(302, "text/html", "", "Location: /time\r\n")});
    server.add("/loop", {http(302, "text/html", "", "Location: /loop\r\n")});
    bSource::setFetchTimeout(60000); // a failure must not wait for the time-out

    EXPECT_EQ(source.GetSource(server.url("/moved"), ""), TimeLine.toStdString());

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();
    for (const std::string& url :
         {server.url("/missing"), server.url("/broken"), server.url("/loop"), refused,
          std::string("http://host.invalid/x")}) {
        EXPECT_EQ(source.GetSource(url, ""), "") << url;
        ASSERT_TRUE(Source->Browser1->Document()) << url << " did not complete";
        EXPECT_EQ(Source->Browser1->Document()->Body(), nullptr) << url;
    }
    // The loop was followed, and only so far (a request sent on a connection that the server
    // is closing is sent again, so the count is not exact).
    EXPECT_GE(server.requests, 4 + platform::WebBrowser::MaxRedirects);
    EXPECT_LE(server.requests, 4 + 3 * platform::WebBrowser::MaxRedirects);
}

// Empty text comes with the reason a sync run puts after its "Unable to set time with" line;
// text read comes with none, also after a call that failed.
TEST_F(GetSourceTest, EmptyTextComesWithItsReason) {
    server.add("/missing-empty", {http(404, "text/html", "")});
    server.add("/missing", {http(404, "text/html", "<h1>Not Found</h1>")});
    server.add("/broken", {http(500, "text/plain", "15/12/07, 10:00:00")});
    server.add("/odd", {"HTTP/1.1 403 Go \x1b[31maway\r\nContent-Length: 0\r\n\r\n"});
    server.add("/empty-page", {http(200, "text/html", "<html><body></body></html>")});
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();
    const struct {
        std::string url;
        int timeoutMs;
        const char* reason;
    } rows[] = {
        {server.url("/missing-empty"), 5000, "HTTP 404 Not Found"},
        {server.url("/missing"), 5000, "HTTP 404 Not Found"},
        {server.url("/broken"), 5000, "HTTP 500 Internal Server Error"},
        {server.url("/odd"), 5000, "HTTP 403 Go \\x1b[31maway"},
        {server.url("/empty-page"), 5000, "the page has no text"},
        {refused, 5000, "connection refused"},
        {server.url("/silent"), 1000, "no answer within 1 s"},
        {server.url("/silent"), 700, "no answer within 0.7 s"},
        {server.url("/time"), 5000, ""},
    };
    for (const auto& row : rows) {
        bSource::setFetchTimeout(row.timeoutMs);
        const std::string text = source.GetSource(row.url, "");
        EXPECT_EQ(text.empty(), *row.reason != '\0') << row.url;
        EXPECT_EQ(source.failureReason(), row.reason) << row.url;
    }
}

TEST_F(GetSourceTest, OversizedBodyIsCutAtTheBound) {
    const QByteArray line = QByteArray(1023, 'x') + '\n';
    server.add("/big", {http(200, "text/plain",
                             line.repeated(2 * platform::WebBrowser::MaxBodyBytes / line.size()))});
    const std::string text = source.GetSource(server.url("/big"), "");
    const auto lines = platform::splitLines(text);
    EXPECT_EQ(qint64(lines.size()), platform::WebBrowser::MaxBodyBytes / line.size());
    EXPECT_EQ(lines.back(), std::string(1023, 'x'));
}

TEST_F(GetSourceTest, AddressThatIsNotHttpRaisesToTheCaller) {
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "no address", "http://"}) {
        EXPECT_THROW(source.GetSource(url, ""), platform::NavigateError) << url;
        EXPECT_TRUE(Source->isVisible()); // the window stays as the error left it
    }
    EXPECT_EQ(source.GetSource(server.url("/time"), ""), TimeLine.toStdString());
}

// The first fetch, with the real ten seconds.
TEST_F(GetSourceTest, SilentServerGivesNothingAfterTenSeconds) {
    bSource::setFetchTimeout(10000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(source.GetSource(server.url("/silent"), ""), "");
    EXPECT_GE(clock.elapsed(), 9900);
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_FALSE(Source->Browser1->Busy()); // stopped
    EXPECT_FALSE(Source->isVisible());
}

TEST_F(GetSourceTest, EarlierPageNeverReachesALaterCaller) {
    ASSERT_EQ(source.GetSource(server.url("/time"), ""), TimeLine.toStdString());
    EXPECT_EQ(fetchSilent(), "");

    // A page that completes after its fetch gave up lands in the list after the call...
    Source->Browser1->Navigate(server.url("/time"));
    QTimer guard;
    guard.start(10000);
    platform::waitUntil([&] { return Source->ListBox1->count() > 0 || !guard.isActive(); });
    ASSERT_EQ(Source->ListBox1->count(), 1);
    // ...and the next fetch, timing out, returns nothing of it.
    EXPECT_EQ(fetchSilent(), "");
}

TEST_F(GetSourceTest, WindowIsMadeOnceShownOffScreenDuringAFetchAndHiddenAfter) {
    EXPECT_FALSE(SourceCreated);
    std::vector<std::tuple<bool, QPoint, QSize>> during;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        during.emplace_back(Source->isVisible(), Source->pos(), Source->size());
    });
    probe.start(50);
    EXPECT_EQ(fetchSilent(300), "");
    probe.stop();
    TSource* first = Source;
    ASSERT_TRUE(SourceCreated && first);
    ASSERT_FALSE(during.empty());
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    for (const auto& [visible, pos, size] : during) {
        EXPECT_TRUE(visible);
        EXPECT_EQ(pos, QPoint(screenWidth, 25));
        EXPECT_EQ(size, QSize(424, 342));
    }
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DontShowOnScreen));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(first->windowFlags() & Qt::WindowType_Mask, Qt::Tool); // no task bar entry
    EXPECT_TRUE(first->windowTitle().isEmpty());
    EXPECT_EQ(first->ListBox1->geometry(), QRect(8, 16, 121, 97));
    EXPECT_EQ(first->Timer1->interval(), 1);

    EXPECT_EQ(source.GetSource(server.url("/time"), ""), TimeLine.toStdString());
    EXPECT_EQ(Source, first);
}

TEST_F(GetSourceTest, WindowTitleBringsThatWindowForwardFirst) {
    fake().windows = {{"Clock", 7}};
    EXPECT_EQ(source.GetSource(server.url("/time"), "Clock"), TimeLine.toStdString());
    EXPECT_EQ(fake().windowCalls,
              (std::vector<std::string>{"find Clock", "show 7 normal", "foreground 7", "focus 7"}));

    fake().windowCalls.clear();
    EXPECT_EQ(source.GetSource(server.url("/time"), "Nothing"), TimeLine.toStdString());
    EXPECT_EQ(fake().windowCalls, std::vector<std::string>{"find Nothing"});

    fake().windowCalls.clear();
    source.GetSource(server.url("/time"), "");
    EXPECT_TRUE(fake().windowCalls.empty());
}

// Other timers keep ticking while a fetch waits (what the wait costs in CPU is measured by
// scripts/bench, on a silent server).
TEST_F(GetSourceTest, WaitKeepsTheLoopTurning) {
    int ticks = 0;
    QTimer oneSecond;
    QObject::connect(&oneSecond, &QTimer::timeout, [&] { ++ticks; });
    oneSecond.start(1000);

    EXPECT_EQ(fetchSilent(2600), "");
    EXPECT_GE(ticks, 2);
}

TEST_F(GetSourceTest, CloseSourceBeforeAnyFetchAndTwice) {
    source.CloseSource();
    EXPECT_FALSE(SourceCreated);
    EXPECT_EQ(Source, nullptr);

    ASSERT_EQ(source.GetSource(server.url("/time"), ""), TimeLine.toStdString());
    source.CloseSource();
    source.CloseSource();
    EXPECT_FALSE(SourceCreated);
    EXPECT_EQ(Source, nullptr);
}

// Ending the process during a fetch destroys the window from inside the wait; the fetch then
// returns at once without touching it.
TEST_F(GetSourceTest, EndingDuringAFetchReturnsAtOnce) {
    QTimer::singleShot(100, [&] {
        platform::setEnding(true);
        source.CloseSource();
    });
    bSource::setFetchTimeout(30000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(source.GetSource(server.url("/silent"), ""), "");
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_FALSE(SourceCreated);
}

// A page asking for a new window gets the browser component itself.
TEST_F(GetSourceTest, NewWindowIsHandedTheBrowser) {
    source.GetSource(server.url("/time"), "");
    QObject* window = nullptr;
    bool cancel = false;
    emit Source->Browser1->NewWindow2(&window, &cancel);
    EXPECT_EQ(window, Source->Browser1);
    EXPECT_FALSE(cancel);
}

} // namespace
