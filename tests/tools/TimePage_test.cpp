#include "tools/timepage/TimePage.h"

#include "platform/os/EventLoop.h"
#include "sources/BrowserSource.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/Files.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

TEST(TimePage, LineIsTheInstantAtGmtWithTwoDigitsEach) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {utc(2007, 12, 24, 15, 22, 10), "24/12/07, 15:22:10\n"},
        {utc(2000, 1, 1, 0, 0, 0), "01/01/00, 00:00:00\n"},
        {utc(2099, 12, 31, 23, 59, 59), "31/12/99, 23:59:59\n"},
        {utc(2024, 2, 29, 23, 5, 9), "29/02/24, 23:05:09\n"},
        {utc(2107, 3, 1, 0, 0, 0), "01/03/07, 00:00:00\n"},
    };
    for (const auto& [when, line] : cases)
        EXPECT_EQ(timepage::pageLine(when), line) << when;
}

TEST(TimePage, AnswersThePageTheHomePageAndNothingElse) {
    const std::int64_t when = utc(2007, 12, 24, 15, 22, 10);
    using timepage::Resource;
    struct Row {
        const char *method, *target;
        Resource resource;
        int status;
    };
    const Row rows[] = {
        {"GET", "/cgi-bin/userc.pl?20", Resource::Page, 200},
        {"GET", "http://x:8123/cgi-bin/userc.pl?20", Resource::Page, 200},
        {"HEAD", "/cgi-bin/userc.pl?20", Resource::Page, 200},
        {"GET", "/", Resource::Home, 200},
        {"HEAD", "/", Resource::Home, 200},
        {"GET", "http://x:8123", Resource::Home, 200},
        {"GET", "http://x:8123/", Resource::Home, 200},
        {"GET", "/cgi-bin/userc.pl?21", Resource::Other, 404},
        {"GET", "/cgi-bin/userc.pl?20&x", Resource::Other, 404},
        {"GET", "/cgi-bin/userc.pl", Resource::Other, 404},
        {"GET", "/?x", Resource::Other, 404},
        {"GET", "/index.html", Resource::Other, 404},
        {"POST", "/cgi-bin/userc.pl?20", Resource::Page, 404},
        {"POST", "/", Resource::Home, 404},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.method) + ' ' + r.target);
        EXPECT_EQ(timepage::resourceOf(r.target), r.resource);
        const timepage::Answer a = timepage::answer(r.method, r.resource, when);
        EXPECT_EQ(a.status, r.status);
        if (r.status == 404)
            EXPECT_EQ(a.body, "Not Found\n");
        else if (r.resource == Resource::Page)
            EXPECT_EQ(a.body, "24/12/07, 15:22:10\n");
        else
            EXPECT_EQ(a.body, timepage::homePage(when));
    }
}

// The home page says what the server is, shows the time it serves and leads to the page.
TEST(TimePage, HomePageShowsTheLineAndLinksThePage) {
    const std::string home = timepage::homePage(utc(2007, 12, 24, 15, 22, 10));
    for (const char* part : {"<!DOCTYPE html>", "<title>tivanel-timepage</title>",
                             "time page server of Tivanel", "GMT+0: 24/12/07, 15:22:10</p>",
                             "<a href=\"/cgi-bin/userc.pl?20\">/cgi-bin/userc.pl?20</a>"})
        EXPECT_NE(home.find(part), std::string::npos) << part << " not in " << home;
    EXPECT_TRUE(std::all_of(home.begin(), home.end(), [](char c) { return c > 0; }))
        << "not us-ascii: " << home;
}

// Options that libmicrohttpd would take in a form that breaks the server are refused: a
// time-out it cannot hold wraps round to a moment, and threads beyond the processors each
// cost a stack and descriptors until the server runs out of them.
// What the server prints at start is an address a client can type: a wildcard stands for the
// host's own addresses of its family, never "0.0.0.0".
TEST(TimePage, ClientUrlsAreAddressesAClientCanUse) {
    const std::vector<std::string> host = {"127.0.0.1", "::1", "192.0.2.7", "2001:db8::7"};
    struct Row {
        const char* listen;
        std::vector<std::string> host, urls;
    };
    const std::string page = "/cgi-bin/userc.pl?20";
    const Row rows[] = {
        {"127.0.0.1", host, {"http://127.0.0.1:8123" + page}},
        {"192.0.2.7", host, {"http://192.0.2.7:8123" + page}},
        {"::1", host, {"http://[::1]:8123" + page}},
        {"0.0.0.0", host, {"http://127.0.0.1:8123" + page, "http://192.0.2.7:8123" + page}},
        {"::",
         host,
         {"http://127.0.0.1:8123" + page, "http://[::1]:8123" + page,
          "http://192.0.2.7:8123" + page, "http://[2001:db8::7]:8123" + page}},
        {"0:0::0", {"192.0.2.7"}, {"http://192.0.2.7:8123" + page}},
        {"0.0.0.0", {}, {"http://127.0.0.1:8123" + page}},
        {"0.0.0.0", {"::1"}, {"http://127.0.0.1:8123" + page}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(timepage::clientUrls(r.listen, 8123, r.host), r.urls) << r.listen;
}

TEST(TimePage, OptionsThatCannotWorkAreRefusedWithTheReason) {
    struct Row {
        const char* what;
        timepage::Options options;
        const char* error; // empty: accepted
    };
    const auto with = [](auto set) {
        timepage::Options o;
        set(o);
        return o;
    };
    const Row rows[] = {
        {"the defaults", {}, ""},
        {"IPv6 any", with([](auto& o) { o.address = "::"; }), ""},
        {"a host name", with([](auto& o) { o.address = "localhost"; }),
         "not an IP address: localhost"},
        {"one thread per processor", with([](auto& o) { o.threads = 4; }), ""},
        {"a thread more than the processors", with([](auto& o) { o.threads = 5; }),
         "--threads 5 is more than the 4 processors this server may run on"},
        {"100000 threads", with([](auto& o) { o.threads = 100000; }), "--threads 100000"},
        {"the longest time-out libmicrohttpd holds",
         with([](auto& o) { o.timeoutSeconds = 4294967; }), ""},
        {"a time-out that would wrap round", with([](auto& o) { o.timeoutSeconds = 4294968; }),
         "--timeout 4294968 is out of range: 1 to 4294967 seconds"},
        {"the largest number", with([](auto& o) { o.timeoutSeconds = 4294967295u; }),
         "--timeout 4294967295 is out of range"},
        {"no time-out", with([](auto& o) { o.timeoutSeconds = 0; }), "--timeout 0 is out of range"},
    };
    for (const Row& r : rows) {
        const std::string error = timepage::optionError(r.options, 4);
        if (*r.error == 0)
            EXPECT_EQ(error, "") << r.what;
        else
            EXPECT_EQ(error.rfind(r.error, 0), 0u) << r.what << ": " << error;
    }
}

// --- a plain HTTP client over one connection; every wait is bounded --------------------------

constexpr int WaitMs = 10000;

struct Reply {
    int status = 0; // 0: no answer (closed or timed out)
    std::string head, body;
    bool has(const std::string& headerLine) const {
        return head.find("\r\n" + headerLine + "\r\n") != std::string::npos;
    }
};

class Client {
public:
    explicit Client(std::uint16_t port) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool send(std::string_view data) {
        return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }

    // The next answer on the connection: its head and, unless it answers a HEAD, the body its
    // Content-Length announces.
    Reply read(bool toHead = false) {
        Reply r;
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return r;
        r.head = buffer.substr(0, end + 2);
        buffer.erase(0, end + 4);
        std::size_t length = 0;
        const std::size_t at = r.head.find("\r\nContent-Length: ");
        if (at != std::string::npos)
            length = std::stoul(r.head.substr(at + 18));
        if (!toHead) {
            while (buffer.size() < length)
                if (!fill())
                    return r;
            r.body = buffer.substr(0, length);
            buffer.erase(0, length);
        }
        if (r.head.rfind("HTTP/1.", 0) == 0 && r.head.size() > 12)
            r.status = std::atoi(r.head.c_str() + 9);
        return r;
    }

    // Whether the server closes the connection (reading and dropping what it still sends)
    // within `ms`.
    bool closedByServer(int ms = WaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, std::min(ms, 100)) <= 0)
                continue;
            char b[4096];
            if (::recv(fd, b, sizeof b, 0) <= 0)
                return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    int fd;
    bool connected = false;

private:
    bool fill() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, WaitMs) <= 0)
            return false;
        char b[4096];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0)
            return false;
        buffer.append(b, std::size_t(n));
        return true;
    }
    std::string buffer;
};

// "Date: Sun, 06 Nov 1994 08:49:37 GMT", the form every HTTP/1.1 server must send.
bool hasDate(const Reply& r) {
    static const QRegularExpression date(
        QStringLiteral("\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d "
                       "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
                       "\\d\\d:\\d\\d:\\d\\d GMT\r\n"));
    return date.match(QString::fromStdString(r.head)).hasMatch();
}

// The page body must be the line of a second between `before` and the moment it was checked.
bool isLineOfNow(const std::string& body, std::int64_t before) {
    for (std::int64_t t = before; t <= std::int64_t(std::time(nullptr)); ++t)
        if (body == timepage::pageLine(t))
            return true;
    return false;
}

// The server in process, on a free loopback port.
class TimePageServer : public ::testing::Test {
protected:
    void start(timepage::Options options = {}) {
        options.port = 0;
        std::string error;
        ASSERT_TRUE(server.start(options, &error)) << error;
        port = server.port();
        ASSERT_NE(port, 0);
    }
    timepage::Server server;
    std::uint16_t port = 0;
};

TEST_F(TimePageServer, KeepAliveHttp10AndHeadWithADateOnEveryAnswer) {
    start();
    const std::string page = "GET /cgi-bin/userc.pl?20 ";
    struct Exchange {
        std::string request;
        int status;
        bool head;
    };
    struct Row {
        const char* what;
        std::vector<Exchange> exchanges; // in turn on one connection
        bool closedAfter;                // by the server, after the last answer
    };
    const Row rows[] = {
        {"HTTP/1.1 keeps the connection",
         {{page + "HTTP/1.1\r\nHost: x\r\n\r\n", 200, false},
          {"GET /other HTTP/1.1\r\nHost: x\r\n\r\n", 404, false},
          {"HEAD /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x\r\n\r\n", 200, true},
          {page + "HTTP/1.1\r\nHost: x\r\n\r\n", 200, false}},
         false},
        {"HTTP/1.1 pipelined",
         {{page + "HTTP/1.1\r\nHost: x\r\n\r\n" + page + "HTTP/1.1\r\nHost: x\r\n\r\n", 200, false},
          {"", 200, false}},
         false},
        {"HTTP/1.1 asking to close",
         {{page + "HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200, false}},
         true},
        {"HTTP/1.0 closes", {{page + "HTTP/1.0\r\n\r\n", 200, false}}, true},
        {"HTTP/1.0 asking to keep",
         {{page + "HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200, false},
          {page + "HTTP/1.0\r\n\r\n", 200, false}},
         true},
        {"HEAD over HTTP/1.0", {{"HEAD /cgi-bin/userc.pl?20 HTTP/1.0\r\n\r\n", 200, true}}, true},
        {"a header line without a colon",
         {{page + "HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", 400, false}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Client c(port);
        ASSERT_TRUE(c.connected);
        for (const Exchange& e : row.exchanges) {
            const std::int64_t before = std::time(nullptr);
            if (!e.request.empty()) {
                ASSERT_TRUE(c.send(e.request));
            }
            const Reply r = c.read(e.head);
            ASSERT_EQ(r.status, e.status) << r.head;
            EXPECT_TRUE(hasDate(r)) << r.head;
            if (e.status == 400)
                continue;
            EXPECT_TRUE(r.has("Cache-Control: no-store")) << r.head;
            EXPECT_TRUE(r.has("Content-Type: text/html; charset=us-ascii")) << r.head;
            if (e.status == 200) {
                EXPECT_TRUE(r.has("Content-Length: 19")) << r.head;
                if (e.head) {
                    EXPECT_EQ(r.body, "");
                } else {
                    EXPECT_TRUE(isLineOfNow(r.body, before)) << r.body;
                }
            }
        }
        if (row.closedAfter) {
            EXPECT_TRUE(c.closedByServer());
        } else {
            EXPECT_FALSE(c.closedByServer(300)); // still open (the idle time-out is 5 s)
        }
    }
}

TEST_F(TimePageServer, AnOverlongRequestHeadIsRefusedAndClosed) {
    start();
    Client c(port);
    ASSERT_TRUE(c.connected);
    c.send("GET /" + std::string(timepage::Server::MaxHeadBytes + 100, 'a') +
           " HTTP/1.1\r\nHost: x\r\n\r\n");
    const Reply r = c.read();
    EXPECT_TRUE(r.status == 0 || (r.status >= 400 && r.status < 500)) << r.head;
    EXPECT_TRUE(c.closedByServer());
}

// Slow-loris: clients that send nothing, or trickle a byte at a time and never finish their
// request, each hold a connection. Every one of them is closed by its deadline, and a client
// that comes after them is served although there were more of them than the cap.
TEST_F(TimePageServer, IdleAndTricklingClientsAreClosedAndOthersServed) {
    timepage::Options options;
    options.maxConnections = 8;
    options.timeoutSeconds = 1;
    start(options);
    EXPECT_EQ(server.connectionCap(), 8u);

    std::vector<std::unique_ptr<Client>> loris;
    for (int i = 0; i < 12; ++i) {
        loris.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(loris.back()->connected);
        if (i % 2 == 0) // the others stay silent
            loris.back()->send("GET /cgi-bin/userc.pl?20 HTTP/1.1\r\n");
    }
    std::vector<bool> closed(loris.size(), false);
    std::size_t open = loris.size();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (open > 0 && std::chrono::steady_clock::now() < end) {
        for (std::size_t i = 0; i < loris.size(); ++i) {
            if (closed[i])
                continue;
            if (i % 2 == 0)
                loris[i]->send("X"); // a header line that never ends
            if (loris[i]->closedByServer(0)) {
                closed[i] = true;
                --open;
            }
        }
        QThread::msleep(200);
    }
    EXPECT_EQ(open, 0u) << "connections still held after 20 s";

    Client late(port);
    ASSERT_TRUE(late.send("GET /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(late.read().status, 200);
}

TEST_F(TimePageServer, HomePageIsHtmlOfNowAndNeverCached) {
    start();
    Client c(port);
    ASSERT_TRUE(c.connected);
    const std::int64_t before = std::time(nullptr);
    ASSERT_TRUE(c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    const Reply r = c.read();
    ASSERT_EQ(r.status, 200) << r.head;
    EXPECT_TRUE(r.has("Cache-Control: no-store")) << r.head;
    EXPECT_TRUE(r.has("Content-Type: text/html; charset=us-ascii")) << r.head;
    bool ofNow = false;
    for (std::int64_t t = before; t <= std::int64_t(std::time(nullptr)); ++t)
        ofNow = ofNow || r.body == timepage::homePage(t);
    EXPECT_TRUE(ofNow) << r.body;

    ASSERT_TRUE(c.send("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n"));
    const Reply head = c.read(true);
    EXPECT_EQ(head.status, 200) << head.head;
    EXPECT_TRUE(head.has("Content-Length: " + std::to_string(r.body.size()))) << head.head;
}

// Answers may be built once and reused, but never across a change of second or between
// requests that are answered differently: on one connection, through several changes of the
// second, every request gets the second its head was complete in and its own status and body.
TEST_F(TimePageServer, EveryRequestGetsItsOwnSecondAndItsOwnAnswer) {
    start();
    const std::string end = " HTTP/1.1\r\nHost: x\r\n\r\n";
    enum Body { PageLine, HomePage, NotFound, None };
    struct Row {
        const char* what;
        std::string request;
        int status;
        Body body;
    };
    const Row rows[] = {
        {"GET of the page", "GET /cgi-bin/userc.pl?20" + end, 200, PageLine},
        {"POST to the page",
         "POST /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 404,
         NotFound},
        {"HEAD of the page", "HEAD /cgi-bin/userc.pl?20" + end, 200, None},
        {"GET of the home page", "GET /" + end, 200, HomePage},
        {"DELETE of the home page", "DELETE /" + end, 404, NotFound},
        {"GET of another query", "GET /cgi-bin/userc.pl?21" + end, 404, NotFound},
    };
    Client c(port);
    ASSERT_TRUE(c.connected);
    std::vector<std::string> lines; // the page's lines seen, each once
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const std::int64_t before = std::time(nullptr);
            ASSERT_TRUE(c.send(row.request));
            const Reply r = c.read(row.body == None);
            ASSERT_EQ(r.status, row.status) << r.head;
            EXPECT_TRUE(hasDate(r)) << r.head;
            EXPECT_TRUE(r.has("Cache-Control: no-store")) << r.head;
            switch (row.body) {
            case PageLine:
                ASSERT_TRUE(isLineOfNow(r.body, before)) << r.body;
                if (std::find(lines.begin(), lines.end(), r.body) == lines.end())
                    lines.push_back(r.body);
                break;
            case HomePage: {
                bool ofNow = false;
                for (std::int64_t t = before; t <= std::int64_t(std::time(nullptr)); ++t)
                    ofNow = ofNow || r.body == timepage::homePage(t);
                ASSERT_TRUE(ofNow) << r.body;
                break;
            }
            case NotFound:
                EXPECT_EQ(r.body, "Not Found\n");
                break;
            case None:
                EXPECT_TRUE(r.has("Content-Length: 19")) << r.head;
                EXPECT_EQ(r.body, "");
                break;
            }
        }
        QThread::msleep(100);
    }
    EXPECT_GE(lines.size(), 3u) << "the page showed fewer than three seconds in 10 s";
}

// At the longest time-out allowed a silent connection stays open: the value reached
// libmicrohttpd whole (one second more wraps round to a time-out of a moment).
TEST_F(TimePageServer, LongestTimeOutIsHeldWhole) {
    timepage::Options options;
    options.timeoutSeconds = timepage::MaxTimeoutSeconds;
    start(options);
    Client c(port);
    ASSERT_TRUE(c.connected);
    EXPECT_FALSE(c.closedByServer(1500)) << "a silent connection was closed at once";
    ASSERT_TRUE(c.send("GET /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(c.read().status, 200);
}

// The program itself: started on a free loopback port, read through the page reader.
class TimePageProgram : public ::testing::Test {
protected:
    void SetUp() override { testsupport::fake().reset(); }
    void start(const QString& program, QStringList args) {
        args += {"--address", "127.0.0.1", "--port", "0"};
        process.start(program, args);
        ASSERT_TRUE(process.waitForStarted(10000));
        QTimer guard;
        guard.start(10000);
        platform::waitUntil(
            [&] { return process.canReadLine() || !guard.isActive() || process.state() == 0; });
        const QString line = QString::fromLatin1(process.readLine()).trimmed();
        const auto m =
            QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:(\\d+))/")).match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString()
                                  << process.readAllStandardError().toStdString();
        base = m.captured(1).toStdString();
        port = m.captured(2).toUShort();
    }
    void TearDown() override {
        source.CloseSource();
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
    std::string base;
    std::uint16_t port = 0;
    bSource source;
};

TEST_F(TimePageProgram, FirstLineIsTheHostClockAtGmt) {
    start(TIMEPAGE_PATH, {});
    const std::int64_t before = std::time(nullptr);
    const std::string text = source.GetSource(base + timepage::PagePath, "");
    EXPECT_TRUE(isLineOfNow(text + "\n", before)) << text;
}

// Each thread of process `pid` is asleep (state S) rather than running.
bool allThreadsAsleep(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids)
        if (testsupport::procState(tasks.filePath(id + "/stat").toStdString()) != 'S')
            return false;
    return true;
}

// Out of descriptors, a server whose listening socket stays ready to accept spins on it. This
// one stops accepting at its cap, below the limit: the clients beyond it wait in the listen
// queue while the server sleeps, and are served as earlier connections time out.
TEST_F(TimePageProgram, AtTheDescriptorLimitItSleepsAndClientsWait) {
    start(QStringLiteral("prlimit"), {"--nofile=64", "--", TIMEPAGE_PATH, "--timeout", "2"});
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(idle.back()->connected) << "connection " << i;
    }
    QThread::msleep(300);
    int asleep = 0;
    for (int i = 0; i < 20; ++i) {
        asleep += allThreadsAsleep(process.processId());
        QThread::msleep(25);
    }
    EXPECT_GE(asleep, 15) << "of 20 looks, while 80 idle clients were connected";

    Client late(port);
    ASSERT_TRUE(late.send("GET /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x\r\n\r\n"));
    Reply r;
    for (int tries = 0; tries < 4 && r.status == 0; ++tries) // the queue empties in rounds
        r = late.read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(process.state(), QProcess::Running);
}

// The program refuses what cannot work before it starts a thread or opens a socket, and says
// which option and why (a service that restarts on failure shows that line in its journal).
TEST(TimePageOptions, RefusedWithTheReasonAndExitCode2) {
    const QString beyond = QString::number(timepage::processorCount() + 1);
    struct Row {
        QStringList args;
        QString said;
    };
    const Row rows[] = {
        {{"--timeout", "4294968"}, "--timeout 4294968 is out of range: 1 to 4294967 seconds"},
        {{"--timeout", "0"}, "--timeout 0 is out of range"},
        {{"--threads", "100000"}, "--threads 100000 is more than the"},
        {{"--threads", beyond}, "--threads " + beyond + " is more than the"},
        {{"--address", "localhost"}, "not an IP address: localhost"},
    };
    for (const Row& r : rows) {
        QProcess program;
        program.start(TIMEPAGE_PATH, r.args + QStringList{"--port", "0"});
        ASSERT_TRUE(program.waitForFinished(10000)) << r.args.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), 2) << r.args.join(' ').toStdString();
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(err.startsWith("tivanel-timepage: " + r.said)) << err.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << "it started serving";
    }
}

TEST(TimePageHelp, HelpNamesTheOptions) {
    QProcess program;
    program.start(TIMEPAGE_PATH, {"--help"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray out = program.readAllStandardOutput();
    for (const char* option : {"--address", "--port", "8123", "--connections", "--timeout"})
        EXPECT_TRUE(out.contains(option)) << option << " not in " << out.toStdString();
}

} // namespace
