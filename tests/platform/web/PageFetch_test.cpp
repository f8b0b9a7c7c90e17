// The page reader's HTTP client against scripted loopback servers and a scripted proxy: how a
// transfer ends, what it is refused for, and the reason it gives.
#include "platform/web/PageFetch.h"

#include "tests/support/Compress.h"
#include "tests/support/ScriptedServer.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::ScriptedServer;
using End = ScriptedServer::End;

// One fetch of `url`, waited for at most 8 s; none when it did not end by then.
std::optional<platform::PageFetch::Result> fetch(const std::string& url) {
    platform::PageFetch f(QUrl(QString::fromStdString(url)), 1 << 20, 5);
    bool done = false;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&f, &platform::PageFetch::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    guard.start(8000);
    f.start();
    if (!done)
        loop.exec();
    if (!done)
        return std::nullopt;
    return f.take();
}

// A variable of the environment set for one test, put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

const QByteArray Page = "14/12/07, 15:22:10\n";
const QByteArray Ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";

struct OddServer {
    const char* name;
    std::vector<QByteArray> pieces;
    End end;
    std::optional<QByteArray> body; // none: the fetch must fail
};

// Servers that answer oddly, each row as it arrives on a real connection. Every row that
// expects a failure would otherwise hand a wrong or partial page on as the page.
TEST(PageFetch, OddServersEndAsTheirFramingSays) {
    const QByteArray packed = testsupport::gzipped(Page);
    const QByteArray gz = Ok + "Content-Encoding: gzip\r\n\r\n";
    const QByteArray ch = Ok + "Transfer-Encoding: chunked\r\n\r\n";
    const OddServer rows[] = {
        {"gzip stream cut by the server's close",
         {gz, packed.left(packed.size() - 12)},
         End::Close,
         std::nullopt},
        {"gzip stream whole, then close", {gz, packed}, End::Close, Page},
        {"close-delimited body, orderly close",
         {Ok + "\r\n", Page.left(10), Page.mid(10)},
         End::Close,
         Page},
        {"close-delimited body, closed in its first line",
         {Ok + "\r\n", "17/12/26, 20:35:1"},
         End::Close,
         std::nullopt},
        {"identity transfer coding alone, read to the close",
         {Ok + "Transfer-Encoding: identity\r\n\r\n", Page},
         End::Close,
         Page},
        {"close-delimited body, reset mid-body",
         {Ok + "\r\n", Page.left(16)},
         End::Reset,
         std::nullopt},
        {"length given, reset after the body",
         {Ok + "Content-Length: 19\r\n\r\n" + Page},
         End::Reset,
         Page},
        {"103 and 200 in one read, kept open",
         {"HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + Ok + "Content-Length: 19\r\n\r\n" +
          Page},
         End::KeepOpen,
         Page},
        {"100 and 200 apart, kept open",
         {"HTTP/1.1 100 Continue\r\n\r\n", Ok + "Content-Length: 19\r\n\r\n" + Page},
         End::KeepOpen,
         Page},
        {"head ending in LF CR LF, kept open",
         {"HTTP/1.1 200 OK\nContent-Length: 19\n\r\n" + Page},
         End::KeepOpen,
         Page},
        {"status line with a byte after the version",
         {"HTTP/1.1\xff 200 OK\r\nContent-Length: 19\r\n\r\n" + Page},
         End::Close,
         std::nullopt},
        {"101 Switching Protocols",
         {"HTTP/1.1 101 Switching Protocols\r\n\r\n" + Page},
         End::Close,
         std::nullopt},
        {"chunk size written 0x13",
         {ch + "0x13\r\n" + Page + "\r\n0\r\n\r\n"},
         End::Close,
         std::nullopt},
        {"chunk size written +13",
         {ch + "+13\r\n" + Page + "\r\n0\r\n\r\n"},
         End::Close,
         std::nullopt},
        {"chunk-size line over 1 KiB in one read",
         {ch + "13;" + QByteArray(1100, 'x') + "\r\n" + Page + "\r\n0\r\n\r\n"},
         End::Close,
         std::nullopt},
        {"gzip transfer coding before chunked",
         {Ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + testsupport::chunked(packed, 9)},
         End::KeepOpen,
         Page},
        {"unknown content coding",
         {Ok + "Content-Encoding: br\r\nContent-Length: 19\r\n\r\n" + Page},
         End::Close,
         std::nullopt},
        {"chunked body without its last chunk",
         {ch + "13\r\n" + Page + "\r\n"},
         End::Close,
         std::nullopt},
    };
    for (const OddServer& row : rows) {
        ScriptedServer server(row.pieces, row.end);
        const auto result = fetch(server.url());
        if (!result) {
            ADD_FAILURE() << row.name << ": the fetch did not end within 8 s";
            continue;
        }
        if (row.body) {
            EXPECT_FALSE(result->failed) << row.name;
            EXPECT_EQ(result->body, *row.body) << row.name;
        } else {
            EXPECT_TRUE(result->failed)
                << row.name << ": taken as the page: \"" << result->body.toStdString() << "\"";
        }
    }
}

TEST(PageFetch, FailureGivesAShortPlainReason) {
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/";
    closed.close();
    ScriptedServer reset({Ok + "\r\n", Page.left(5)}, End::Reset);
    ScriptedServer cut({Ok + "Content-Encoding: gzip\r\n\r\n", testsupport::gzipped(Page).left(15)},
                       End::Close);
    ScriptedServer redirect({"HTTP/1.1 302 Found\r\nLocation: /\r\nContent-Length: 0\r\n\r\n"},
                            End::Close);
    ScriptedServer noStatus({Page}, End::Close);
    ScriptedServer firstLineCut({Ok + "\r\n", "17/12/26, 20:35:1"}, End::Close);
    const struct {
        std::string url;
        const char* reason;
    } rows[] = {
        {refused, "connection refused"},
        {reset.url(), "connection reset before the page ended"},
        {cut.url(), "compressed page cut short"},
        {redirect.url(), "too many redirects"},
        {noStatus.url(), "not an HTTP/1 answer"},
        {firstLineCut.url(), "connection closed before the first line ended"},
        {"http://host.invalid/", "host not found"},
    };
    for (const auto& row : rows) {
        const auto result = fetch(row.url);
        ASSERT_TRUE(result) << row.url;
        EXPECT_TRUE(result->failed) << row.url;
        EXPECT_EQ(result->reason.toStdString(), row.reason) << row.url;
    }
}

// The proxy of the environment, as a scripted server sees it: the request in absolute form,
// the credentials of the proxy's address as Basic, a CONNECT for an https address, and the
// proxy's refusal as the reason. The address is not this machine's, which is never proxied.
TEST(PageFetch, ProxyFromTheEnvironmentIsUsedAndItsAnswerReported) {
    ScopedEnv noProxy("no_proxy", "");
    ScriptedServer proxy({Ok + "Content-Length: 19\r\n\r\n" + Page}, End::Close);
    const QByteArray where = "127.0.0.1:" + QByteArray::number(proxy.port());
    {
        ScopedEnv env("http_proxy", where); // no scheme, as many set it
        const auto result = fetch("http://time.example:8123/cgi-bin/userc.pl?20");
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->failed) << result->reason.toStdString();
        EXPECT_EQ(result->body, Page);
        EXPECT_TRUE(proxy.request.startsWith(
            "GET http://time.example:8123/cgi-bin/userc.pl?20 HTTP/1.1\r\n"))
            << proxy.request.toStdString();
        EXPECT_FALSE(proxy.request.contains("Proxy-Authorization"));
    }
    {
        ScopedEnv env("http_proxy", "http://us%40er:p%3Ass@" + where);
        ASSERT_TRUE(fetch("http://time.example/"));
        EXPECT_TRUE(proxy.request.contains("\r\nProxy-Authorization: Basic " +
                                           QByteArray("us@er:p:ss").toBase64() + "\r\n"))
            << proxy.request.toStdString();
    }

    ScriptedServer refusing(
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
         "realm=\"p\"\r\nContent-Length: 0\r\n\r\n"},
        End::KeepOpen);
    ScopedEnv env("https_proxy",
                  "http://user:pass@127.0.0.1:" + QByteArray::number(refusing.port()));
    const auto result = fetch("https://time.example/page");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failed);
    EXPECT_EQ(result->reason.toStdString(), "proxy refused: 407 Proxy Authentication Required");
    EXPECT_TRUE(refusing.request.startsWith("CONNECT time.example:443 HTTP/1.1\r\n"))
        << refusing.request.toStdString();
    EXPECT_TRUE(refusing.request.contains("\r\nProxy-Authorization: Basic " +
                                          QByteArray("user:pass").toBase64() + "\r\n"));
}

// A proxy that agrees to the tunnel, and plain HTTP comes through it where TLS should: the
// reason says so, not the TLS library's "wrong version number".
TEST(PageFetch, PlainHttpThroughATunnelIsToldPlainly) {
    ScopedEnv noProxy("no_proxy", "");
    ScriptedServer proxy(
        {"HTTP/1.1 200 Connection established\r\n\r\n", Ok + "Content-Length: 19\r\n\r\n" + Page},
        End::KeepOpen, 300);
    ScopedEnv env("https_proxy", "127.0.0.1:" + QByteArray::number(proxy.port()));
    const auto result = fetch("https://time.example/page");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failed);
    EXPECT_EQ(result->reason.toStdString(),
              "TLS handshake failed: the far end of the proxy's tunnel answered without TLS "
              "(plain HTTP?)");
}

// A proxy that is set but cannot be used is never bypassed: the fetch fails and says why.
TEST(PageFetch, ProxyThatCannotBeUsedIsNeverBypassed) {
    ScopedEnv noProxy("no_proxy", "");
    ScriptedServer target({Ok + "Content-Length: 19\r\n\r\n" + Page}, End::Close);
    const struct {
        const char* variable;
        QByteArray value;
        const char* url;
        const char* reason;
    } rows[] = {
        {"http_proxy", "socks4://127.0.0.1:1", "http://time.example/",
         "proxy in http_proxy has a scheme this program cannot use (socks4)"},
        {"https_proxy", "https://127.0.0.1:1", "https://time.example/",
         "an https address through an https proxy (https_proxy) is not supported"},
        {"http_proxy", "http://127.0.0.1:99999", "http://time.example/",
         "proxy in http_proxy cannot be read"},
    };
    for (const auto& row : rows) {
        ScopedEnv env(row.variable, row.value);
        const auto result = fetch(row.url);
        ASSERT_TRUE(result) << row.value.toStdString();
        EXPECT_TRUE(result->failed) << row.value.toStdString();
        EXPECT_EQ(result->reason.toStdString(), row.reason);
    }
    EXPECT_EQ(target.connections, 0);
}

} // namespace
