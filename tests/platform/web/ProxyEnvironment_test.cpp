#include "platform/web/ProxyEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using platform::ProxyRoute;
using Kind = ProxyRoute::Kind;
using Env = std::map<std::string, QByteArray>;

ProxyRoute route(const char* url, const Env& env) {
    return platform::proxyForUrl(QUrl(QString::fromLatin1(url)), [&](const char* name) {
        const auto it = env.find(name);
        return it == env.end() ? QByteArray() : it->second;
    });
}

// Which variable serves which address, and how a value is read: curl's and wget's rules.
TEST(ProxyEnvironment, VariablesAndValuesAreReadAsCurlReadsThem) {
    const struct {
        const char* name;
        const char* url;
        Env env;
        Kind kind;
        const char* host;
        int port;
    } rows[] = {
        {"nothing set", "http://a.example/", {}, Kind::Direct, "", 0},
        {"scheme-less value, port given",
         "http://a.example/",
         {{"http_proxy", "p.example:3128"}},
         Kind::Http,
         "p.example",
         3128},
        {"scheme-less value, no port",
         "http://a.example/",
         {{"http_proxy", "p.example"}},
         Kind::Http,
         "p.example",
         1080},
        {"http:// without a port",
         "http://a.example/",
         {{"http_proxy", "http://p.example"}},
         Kind::Http,
         "p.example",
         1080},
        {"https:// proxy, no port",
         "http://a.example/",
         {{"http_proxy", "https://p.example"}},
         Kind::Https,
         "p.example",
         443},
        {"socks5h",
         "http://a.example/",
         {{"http_proxy", "socks5h://p.example:9050"}},
         Kind::Socks5,
         "p.example",
         9050},
        {"HTTP_PROXY is not read (CGI)",
         "http://a.example/",
         {{"HTTP_PROXY", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"https address reads https_proxy",
         "https://a.example/",
         {{"http_proxy", "h.example:1"}, {"https_proxy", "s.example:2"}},
         Kind::Http,
         "s.example",
         2},
        {"HTTPS_PROXY in upper case",
         "https://a.example/",
         {{"HTTPS_PROXY", "s.example:2"}},
         Kind::Http,
         "s.example",
         2},
        {"https address ignores http_proxy",
         "https://a.example/",
         {{"http_proxy", "h.example:1"}},
         Kind::Direct,
         "",
         0},
        {"all_proxy as the fall-back",
         "https://a.example/",
         {{"all_proxy", "x.example:3"}},
         Kind::Http,
         "x.example",
         3},
        {"ALL_PROXY in upper case",
         "http://a.example/",
         {{"ALL_PROXY", "x.example:3"}},
         Kind::Http,
         "x.example",
         3},
        {"the scheme's own variable first",
         "http://a.example/",
         {{"http_proxy", "h.example:1"}, {"all_proxy", "x.example:3"}},
         Kind::Http,
         "h.example",
         1},
        {"localhost is never proxied",
         "http://localhost:8123/",
         {{"http_proxy", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"loopback is never proxied",
         "http://127.0.0.2/",
         {{"http_proxy", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"IPv6 loopback is never proxied",
         "http://[::1]:8123/",
         {{"http_proxy", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"localhost with its final dot is never proxied",
         "http://localhost.:8123/",
         {{"http_proxy", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"0.0.0.0 reaches this machine and is never proxied",
         "http://0.0.0.0:8123/",
         {{"http_proxy", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"loopback written as IPv6 is never proxied",
         "http://[::ffff:127.0.0.1]:8123/",
         {{"http_proxy", "p.example:1"}},
         Kind::Direct,
         "",
         0},
        {"socks4 is refused, not bypassed",
         "http://a.example/",
         {{"http_proxy", "socks4://p.example:1"}},
         Kind::Refused,
         "",
         0},
        {"a port past 65535 is refused",
         "http://a.example/",
         {{"http_proxy", "p.example:70000"}},
         Kind::Refused,
         "",
         0},
    };
    for (const auto& row : rows) {
        const ProxyRoute r = route(row.url, row.env);
        EXPECT_EQ(r.kind, row.kind) << row.name;
        if (row.kind != Kind::Direct && row.kind != Kind::Refused) {
            EXPECT_EQ(r.host.toStdString(), row.host) << row.name;
            EXPECT_EQ(r.port, row.port) << row.name;
        }
        if (row.kind == Kind::Refused) {
            EXPECT_FALSE(r.reason.isEmpty()) << row.name;
        }
    }
}

TEST(ProxyEnvironment, NoProxyNamesHostsDomainsAddressesAndPorts) {
    const struct {
        const char* noProxy;
        const char* url;
        bool direct;
    } rows[] = {
        {"*", "http://a.example/", true},
        {"example.org", "http://a.example/", false},
        {"a.example", "http://a.example/", true},
        {"example", "http://a.example/", true},
        {".example", "http://a.example/", true},
        {"*.example", "http://a.example/", true},
        {"ample", "http://a.example/", false},
        {"A.EXAMPLE", "http://a.example/", true},
        {"x.org, a.example ,y.org", "http://a.example/", true},
        {"a.example:8080", "http://a.example:8080/", true},
        {"a.example:8080", "http://a.example/", false},
        {"a.example:443", "https://a.example/", true},
        {"10.1.2.3", "http://10.1.2.3/", true},
        {"10.0.0.0/8", "http://10.1.2.3/", true},
        {"10.0.0.0/8", "http://11.1.2.3/", false},
        {"[2001:db8::1]", "http://[2001:db8::1]/", true},
        {"2001:db8::/32", "http://[2001:db8::1]/", true},
        {"[2001:db8::1]:80", "http://[2001:db8::1]/", true},
        {"", "http://a.example/", false},
    };
    for (const auto& row : rows) {
        const ProxyRoute r = route(row.url, {{"http_proxy", "p.example:1"},
                                             {"https_proxy", "p.example:1"},
                                             {"no_proxy", row.noProxy}});
        EXPECT_EQ(r.kind == Kind::Direct, row.direct) << row.noProxy << " / " << row.url;
    }
    // NO_PROXY in upper case counts too.
    EXPECT_EQ(route("http://a.example/", {{"http_proxy", "p:1"}, {"NO_PROXY", "a.example"}}).kind,
              Kind::Direct);
}

TEST(ProxyEnvironment, CredentialsBecomeBasicAuthorization) {
    const ProxyRoute r =
        route("http://a.example/", {{"http_proxy", "http://us%40er:p%3Ass%20w@p.example:3128"}});
    EXPECT_EQ(r.user.toStdString(), "us@er");
    EXPECT_EQ(r.password.toStdString(), "p:ss w");
    EXPECT_EQ(platform::proxyAuthorization(r), "Basic " + QByteArray("us@er:p:ss w").toBase64());
    EXPECT_TRUE(
        platform::proxyAuthorization(route("http://a.example/", {{"http_proxy", "p.example:1"}}))
            .isEmpty());
}

} // namespace
