// The net program against a real chronyd on loopback (which never touches the clock: -x) and
// against small fake servers. Every run of net has the clock calls intercepted, and runs
// without the right to set the clock and without a system bus, so that nothing can reach the
// machine's clock even if the interception were lost.
#include "platform/text/TextLines.h"
#include "sources/DOSCmd.h"
#include "tests/support/Chronyd.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/Files.h"
#include "tools/net/Sntp.h"
#include "tools/net/SntpQuery.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

#ifdef CLOCKINTERCEPT_PATH
constexpr const char* InterceptLibrary = CLOCKINTERCEPT_PATH;
#else
constexpr const char* InterceptLibrary = "";
#endif

using Bytes = std::vector<std::uint8_t>;
using Replies = std::vector<Bytes>;

// "Current time at \\<server> is d/m/yyyy h:mm:ss": how far the printed time is from ours.
bool printedTimeIsNow(const std::string& line, const std::string& server, std::string& why) {
    const std::string head = "Current time at \\\\" + server + " is ";
    if (line.rfind(head, 0) != 0) {
        why = "unexpected line: " + line;
        return false;
    }
    std::tm tm{};
    char rest = 0;
    if (std::sscanf(line.c_str() + head.size(), "%d/%d/%d %d:%d:%d%c", &tm.tm_mday, &tm.tm_mon,
                    &tm.tm_year, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) != 6) {
        why = "unreadable time: " + line;
        return false;
    }
    tm.tm_mon -= 1;
    tm.tm_year -= 1900;
    tm.tm_isdst = -1;
    const double off = std::difftime(std::mktime(&tm), std::time(nullptr));
    why = "printed time is " + std::to_string(off) + " s from ours: " + line;
    return off > -5 && off < 5;
}

struct NetRun {
    int exitCode = -1;
    std::string out, err;
    std::string clockLog; // what the interception recorded
};

using Environment = std::vector<std::pair<QString, QString>>;

// Runs the built net program with the clock calls intercepted and recorded; `extraEnv` comes
// last and wins.
NetRun runNet(const QStringList& args, const std::string& input = {}, bool refuseClock = false,
              const Environment& extraEnv = {}, bool inputStaysOpen = false) {
    NetRun run;
    const testsupport::TempFolder folder("tivanel-net-run");
    const std::string log = folder.file("clock.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", InterceptLibrary);
    env.insert("TIVANEL_CLOCK_LOG", QString::fromStdString(log));
    env.insert("TIVANEL_CLOCK_REFUSE", refuseClock ? "1" : "0");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    for (const auto& [name, value] : extraEnv)
        env.insert(name, value);
    QProcess net;
    net.setProcessEnvironment(env);
    // Root keeps no right to set the clock in the child (harmless for anyone else).
    net.setChildProcessModifier([] { prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0); });
    net.start(NET_PATH, args);
    if (!net.waitForStarted(10000)) {
        run.err = "net did not start";
        return run;
    }
    net.write(input.data(), qint64(input.size()));
    if (!inputStaysOpen)
        net.closeWriteChannel();
    if (!net.waitForFinished(30000)) {
        net.kill();
        net.waitForFinished();
        run.err = "net did not end";
        return run;
    }
    run.exitCode = net.exitStatus() == QProcess::NormalExit ? net.exitCode() : -1;
    run.out = net.readAllStandardOutput().toStdString();
    run.err = net.readAllStandardError().toStdString();
    run.clockLog = testsupport::readFile(log);
    return run;
}

QString portOption(std::uint16_t port) {
    return "/port:" + QString::number(port);
}

class InterceptedClock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!*InterceptLibrary || !fs::exists(InterceptLibrary))
            GTEST_FAIL() << "the clock interception library was not built";
    }
};

// chronyd serving its own clock at stratum 8 on a loopback port, for the whole suite.
class AgainstChrony : public InterceptedClock {
protected:
    static void SetUpTestSuite() {
        chrony = new testsupport::Chronyd([](std::uint16_t p) {
            return net::query("127.0.0.1", p, {1, 200}).ok;
        });
        port = chrony->port();
    }

    static void TearDownTestSuite() {
        delete chrony;
        chrony = nullptr;
    }

    void SetUp() override {
        InterceptedClock::SetUp();
        ASSERT_TRUE(chrony->error().empty()) << chrony->error();
    }

    static inline testsupport::Chronyd* chrony = nullptr;
    static inline std::uint16_t port = 0;
};

// A time server on a loopback port that answers each request with whatever `respond` makes
// of it: nothing, one reply or several.
class FakeTimeServer {
public:
    using Respond = std::function<Replies(const Bytes& request)>;

    explicit FakeTimeServer(Respond respond, int family = AF_INET) : respond_(std::move(respond)) {
        fd_ = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (family == AF_INET6) {
            auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
            a6.sin6_family = AF_INET6;
            a6.sin6_addr = in6addr_loopback;
            len = sizeof a6;
        } else {
            auto& a4 = reinterpret_cast<sockaddr_in&>(a);
            a4.sin_family = AF_INET;
            a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof a4;
        }
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        // The port sits at the same place in both address kinds.
        port_ = ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    bool bound() const { return bound_; }
    ~FakeTimeServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::uint16_t port() const { return port_; }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            std::vector<std::uint8_t> request(1024);
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd_, request.data(), request.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                continue;
            request.resize(std::size_t(n));
            ++requests_;
            for (const auto& reply : respond_(request))
                sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    Respond respond_;
    int fd_ = -1;
    bool bound_ = false;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A well-formed answer from a synchronised stratum 2 server whose clock is ours.
std::vector<std::uint8_t> goodReply(const std::vector<std::uint8_t>& request) {
    std::vector<std::uint8_t> p(net::PacketSize, 0);
    p[0] = 0 << 6 | 4 << 3 | 4;
    p[1] = 2;
    std::copy(request.begin() + 40, request.begin() + 48, p.begin() + 24); // originate
    const std::uint64_t now = net::toNtp(net::realTimeNs());
    for (int i = 0; i < 8; ++i)
        p[32 + i] = p[40 + i] = std::uint8_t(now >> (56 - 8 * i));
    return p;
}

void put64(Bytes& p, std::size_t at, std::uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[at + std::size_t(i)] = std::uint8_t(v);
}

std::uint64_t get64(const Bytes& p, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[at + std::size_t(i)];
    return v;
}

// The seconds of the one clock_settime the interception recorded, or -1.
long long settimeSeconds(const std::string& clockLog) {
    long long secs = 0, nsecs = 0;
    char rest = 0;
    if (std::sscanf(clockLog.c_str(), "clock_settime %lld.%lld%c", &secs, &nsecs, &rest) != 3 ||
        rest != '\n' || platform::splitLines(clockLog).size() != 1)
        return -1;
    return secs;
}

} // namespace

TEST_F(AgainstChrony, ItsReplyIsReadWithAnOffsetNearZero) {
    const net::QueryResult r = net::query("127.0.0.1", port);
    ASSERT_TRUE(r.ok) << r.error;
    const net::Packet& p = r.evaluation.packet;
    EXPECT_EQ(p.mode, 4);
    EXPECT_EQ(p.version, 4);
    EXPECT_EQ(p.stratum, 8); // as configured
    EXPECT_EQ(p.leap, 0);
    EXPECT_EQ(r.address, "127.0.0.1");
    // Same clock on both ends: what is left is timestamping noise.
    EXPECT_LT(std::abs(r.evaluation.offsetNs), 50'000'000);
    EXPECT_GE(r.evaluation.delayNs, -1'000'000);
    EXPECT_LT(r.evaluation.delayNs, 1'000'000'000);
}

TEST_F(AgainstChrony, NetPrintsTheServerTimeWithoutSettingTheClock) {
    const struct {
        QString written;
        std::string printed;
    } rows[] = {
        {"\\\\127.0.0.1", "127.0.0.1"}, // as the interpreter passes it
        {"\\127.0.0.1", "127.0.0.1"},   // after a shell took one backslash away
        {"\\\\localhost", "localhost"},
    };
    for (const auto& row : rows) {
        const NetRun run = runNet({"time", row.written, portOption(port)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const auto lines = platform::splitLines(run.out);
        ASSERT_EQ(lines.size(), 3u) << run.out;
        std::string why;
        EXPECT_TRUE(printedTimeIsNow(lines[0], row.printed, why)) << why;
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "The command completed successfully.");
        EXPECT_EQ(run.clockLog, "");
    }
}

TEST_F(AgainstChrony, SetGoesThroughTheClockRoutineWhenAgreed) {
    const struct {
        QStringList options;
        std::string input;
        bool sets;
    } rows[] = {
        {{"/set", "/yes"}, "", true}, {{"/SET", "/Y"}, "", true}, {{"/set"}, "y\n", true},
        {{"/set"}, "n\n", false},     {{"/set"}, "", false}, // nobody to answer
    };
    for (const auto& row : rows) {
        const std::string label = row.options.join(' ').toStdString() + " <" + row.input;
        const std::time_t before = std::time(nullptr);
        const NetRun run =
            runNet(QStringList{"time", "\\\\127.0.0.1", portOption(port)} + row.options, row.input);
        const std::time_t after = std::time(nullptr);
        EXPECT_EQ(run.err.find("Set the clock? (Y/N)") != std::string::npos,
                  !row.options.contains("/yes") && !row.options.contains("/Y"))
            << label << ": " << run.err;
        if (!row.sets) {
            // Not agreed to: the clock was not set, so nothing may read as success.
            EXPECT_EQ(run.exitCode, 3) << label;
            EXPECT_EQ(run.out, "") << label;
            EXPECT_NE(run.err.find("The clock was not set."), std::string::npos) << label;
            EXPECT_EQ(run.clockLog, "") << label;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << label << ": " << run.err;
        EXPECT_EQ(platform::splitLines(run.out).size(), 3u) << label << ": " << run.out;
        const long long secs = settimeSeconds(run.clockLog);
        EXPECT_GE(secs, before - 2) << label << ": " << run.clockLog;
        EXPECT_LE(secs, after + 2) << label << ": " << run.clockLog;
    }
}

TEST_F(AgainstChrony, RefusedClockLeavesStandardOutputEmpty) {
    const NetRun run = runNet({"time", "\\\\127.0.0.1", portOption(port), "/set", "/yes"}, "",
                              /*refuseClock=*/true);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("could not set the clock: Permission denied"), std::string::npos)
        << run.err;
    EXPECT_NE(run.clockLog.find("refused"), std::string::npos) << run.clockLog;
}

TEST_F(AgainstChrony, CommandRunnerReadsTheAnswerOfTheBuiltNet) {
    testsupport::fake().reset();
    testsupport::fake().exePath = fs::path(NET_PATH).parent_path() / "tivanel";
    tDOS dos;
    const std::string result =
        dos.getCommand("net time \\\\127.0.0.1 /port:" + std::to_string(port));
    const auto cr = result.find("\r\n");
    ASSERT_NE(cr, std::string::npos) << result;
    std::string why;
    EXPECT_TRUE(printedTimeIsNow(result.substr(0, cr), "127.0.0.1", why)) << why;
    EXPECT_EQ(result.substr(cr), "\r\n\r\nThe command completed successfully.");
}

TEST_F(InterceptedClock, UnusableRepliesAreReportedOnStandardErrorOnly) {
    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    const struct {
        const char* name;
        Edit edit;
        const char* reason;
    } rows[] = {
        {"short", [](auto& p) { p.resize(40); }, "too short (40 bytes"},
        {"client mode", [](auto& p) { p[0] = 0x23; }, "not from a server (mode 3)"},
        {"kiss-of-death",
         [](auto& p) {
             p[1] = 0;
             p[12] = 'D', p[13] = 'E', p[14] = 'N', p[15] = 'Y';
         },
         "kiss-of-death \"DENY\""},
        {"unsynchronised", [](auto& p) { p[0] |= 3 << 6; }, "not synchronised"},
        {"stratum 16", [](auto& p) { p[1] = 16; }, "stratum 16"},
        {"no version", [](auto& p) { p[0] &= 0xc7; }, "no version"},
        {"root dispersion of a second", [](auto& p) { p[9] = 1; }, "root dispersion of 1.000 s"},
        // Timestamps that do not fit one another: one of these set 2031, one 30 min ahead.
        {"no receive time", [](auto& p) { put64(p, 32, 0); }, "no receive timestamp"},
        {"received an hour after it was sent",
         [](auto& p) { put64(p, 32, get64(p, 40) + (std::uint64_t(3600) << 32)); },
         "before it received our request"},
        {"a server busier than the round trip",
         [](auto& p) { put64(p, 32, get64(p, 40) - (std::uint64_t(10) << 32)); },
         "round-trip delay comes out negative"},
    };
    for (const auto& row : rows) {
        FakeTimeServer server([&](const Bytes& request) {
            auto reply = goodReply(request);
            row.edit(reply);
            return Replies{reply};
        });
        const NetRun run =
            runNet({"time", "\\\\127.0.0.1", portOption(server.port()), "/set", "/yes"});
        EXPECT_EQ(run.exitCode, 2) << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        EXPECT_NE(run.err.find(row.reason), std::string::npos) << row.name << ": " << run.err;
        EXPECT_EQ(run.clockLog, "") << row.name;
        EXPECT_EQ(server.requests(), 1) << row.name << ": asked again after a final answer";
    }
}

TEST_F(InterceptedClock, SilentOrClosedPortsAreReported) {
    FakeTimeServer silent([](const Bytes&) { return Replies{}; });
    NetRun run = runNet({"time", "\\\\127.0.0.1", portOption(silent.port()), "/set", "/yes"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no answer from 127.0.0.1 port " + std::to_string(silent.port()) +
                           " after 3 tries"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(silent.requests(), 3);
    EXPECT_EQ(run.clockLog, "");

    run = runNet({"time", "\\\\127.0.0.1", portOption(testsupport::freeUdpPort()), "/set", "/yes"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Connection refused"), std::string::npos) << run.err;
    EXPECT_EQ(run.clockLog, "");

    run = runNet({"time", "/set"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no server"), std::string::npos) << run.err;
}

// In the hour that occurs twice when summer time ends, the local time names two moments: the
// clock must be set to the server's own, not to whichever the C library picks.
TEST_F(InterceptedClock, SetsTheServersUtcEvenInTheHourThatOccursTwice) {
    const struct {
        const char* zone;
        long long utc; // what the server says
        const char* local;
    } rows[] = {
        {"Europe/London", 1729989000, "27/10/2024 1:30:0"},   // 00:30 UTC, 01:30 BST
        {"Europe/London", 1729992600, "27/10/2024 1:30:0"},   // 01:30 UTC, 01:30 GMT
        {"America/New_York", 1730611800, "3/11/2024 1:30:0"}, // 05:30 UTC, 01:30 EDT
        {"America/New_York", 1730615400, "3/11/2024 1:30:0"}, // 06:30 UTC, 01:30 EST
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.utc));
        if (!fs::exists(fs::path("/usr/share/zoneinfo") / row.zone))
            GTEST_SKIP() << "no time zone data for " << row.zone << " (package tzdata)";
        FakeTimeServer server([&](const Bytes& request) {
            Bytes reply = goodReply(request);
            const std::uint64_t then = net::toNtp(row.utc * 1'000'000'000);
            put64(reply, 32, then);
            put64(reply, 40, then);
            return Replies{reply};
        });
        const NetRun run =
            runNet({"time", "\\\\127.0.0.1", portOption(server.port()), "/set", "/yes"}, "", false,
                   {{"TZ", row.zone}});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const long long secs = settimeSeconds(run.clockLog);
        EXPECT_GE(secs, row.utc) << run.clockLog;
        EXPECT_LE(secs, row.utc + 2) << run.clockLog;
        EXPECT_EQ(run.out.rfind(std::string("Current time at \\\\127.0.0.1 is ") + row.local, 0),
                  0u)
            << run.out;
    }
}

// A socket that takes connections into its queue and never says a word: what a hung system
// bus looks like to a program that connects.
class SilentBus {
public:
    SilentBus() {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path_ = folder_.file("bus");
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
        listening_ =
            bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0;
    }
    ~SilentBus() { close(fd_); }
    bool listening() const { return listening_; }
    QString address() const { return QString::fromStdString("unix:path=" + path_); }

private:
    testsupport::TempFolder folder_{"tivanel-silent-bus"};
    std::string path_;
    int fd_ = -1;
    bool listening_ = false;
};

TEST_F(InterceptedClock, NetEndsByItsDeadlineWhateverItWaitsFor) {
    SilentBus bus;
    ASSERT_TRUE(bus.listening());
    FakeTimeServer good([](const Bytes& request) { return Replies{goodReply(request)}; });
    FakeTimeServer silent([](const Bytes&) { return Replies{}; });
    const struct {
        const char* name;
        std::uint16_t port;
        const char* deadline;
        int exitCode;
        const char* reason;
    } rows[] = {
        // The clock refused, so the time service is asked over a bus that never answers.
        {"a silent system bus", good.port(), "/deadline:2", 3,
         "net: the clock was not set in time, given up after 2 s\n"},
        // Three tries of two seconds each would take six.
        {"a silent time server", silent.port(), "/deadline:1", 2,
         "net: no answer from the time server in time, given up after 1 s\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const NetRun run = runNet(
            {"time", "\\\\127.0.0.1", portOption(row.port), "/set", "/yes", row.deadline}, "",
            /*refuseClock=*/true, {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.reason);
        EXPECT_EQ(run.clockLog.find("refused") != std::string::npos, row.exitCode == 3)
            << run.clockLog;
    }
}

// Asked whether to set the clock by a caller that never answers (its end of the input stays
// open): the server had answered, so the reason must name the question, and the clock is not set.
TEST_F(InterceptedClock, AnUnansweredQuestionIsNamedAsTheReason) {
    FakeTimeServer good([](const Bytes& request) { return Replies{goodReply(request)}; });
    const NetRun run =
        runNet({"time", "\\\\127.0.0.1", portOption(good.port()), "/set", "/deadline:1"}, "", false,
               {}, /*inputStaysOpen=*/true);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Set the clock? (Y/N) \nnet: the question \"Set the clock? (Y/N)\" went "
                       "unanswered, given up after 1 s\n");
    EXPECT_EQ(run.clockLog, "");
    EXPECT_EQ(good.requests(), 4) << "the burst of exchanges comes before the question";
}

TEST(SntpQuery, RepliesToOtherRequestsAreIgnored) {
    auto wrongOriginate = [](const std::vector<std::uint8_t>& request) {
        auto reply = goodReply(request);
        reply[31] ^= 0xff;
        return reply;
    };
    {
        FakeTimeServer server(
            [&](const Bytes& request) { return Replies{wrongOriginate(request)}; });
        const net::QueryResult r = net::query("127.0.0.1", server.port(), {2, 300});
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("after 2 tries (the reply does not answer our request"),
                  std::string::npos)
            << r.error;
        EXPECT_EQ(server.requests(), 2);
    }
    {
        // A stray packet first, then the real answer: the answer is taken.
        FakeTimeServer server([&](const Bytes& request) {
            return Replies{wrongOriginate(request), goodReply(request)};
        });
        const net::QueryResult r = net::query("127.0.0.1", server.port(), {1, 2000});
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.evaluation.packet.stratum, 2);
    }
}

// A server's answer whose clock reads `offsetMs` ahead of ours, sent `holdMs` after the request
// came: the hold is time on the way back alone, as a process or packet held up would make it.
Bytes answerAfter(const Bytes& request, int holdMs, std::int64_t offsetMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    Bytes reply = goodReply(request);
    const std::uint64_t at = net::toNtp(net::realTimeNs() + offsetMs * 1000000);
    put64(reply, 32, at);
    put64(reply, 40, at);
    return reply;
}

// The answer with the shortest round trip counts; a burst cut short by the server (silent, or
// refusing as a server limiting its clients' rate does) keeps the answers it has.
TEST(SntpQuery, ABurstKeepsTheAnswerWithTheShortestRoundTrip) {
    const Bytes rate = [] {
        Bytes kiss(net::PacketSize, 0);
        kiss[0] = 0 << 6 | 4 << 3 | 4;
        kiss[12] = 'R', kiss[13] = 'A', kiss[14] = 'T', kiss[15] = 'E';
        return kiss;
    }();
    const struct {
        const char* name;
        // The answer to the n-th request (from 0); empty: none.
        std::function<Replies(int n, const Bytes& request)> answer;
        int requests;
        std::int64_t offsetMs; // of the answer that counts
    } rows[] = {
        {"the third is the quickest",
         [](int n, const Bytes& r) {
             return Replies{n == 2 ? answerAfter(r, 0, 300) : answerAfter(r, 40, 1000)};
         },
         4, 300},
        {"refused after the first",
         [&](int n, const Bytes& r) {
             Bytes kiss = rate;
             std::copy(r.begin() + 40, r.begin() + 48, kiss.begin() + 24);
             return Replies{n == 0 ? answerAfter(r, 0, 700) : kiss};
         },
         2, 700},
        {"silent after the first",
         [](int n, const Bytes& r) { return n == 0 ? Replies{answerAfter(r, 0, 500)} : Replies{}; },
         2, 500},
    };
    for (const auto& row : rows) {
        std::atomic<int> seen{0};
        FakeTimeServer server([&](const Bytes& request) { return row.answer(seen++, request); });
        const net::QueryResult r = net::query("127.0.0.1", server.port(), {1, 2000, 4, 300});
        ASSERT_TRUE(r.ok) << row.name << ": " << r.error;
        EXPECT_EQ(server.requests(), row.requests) << row.name;
        EXPECT_NEAR(double(r.evaluation.offsetNs) / 1e6, double(row.offsetMs), 10.0) << row.name;
    }
}

TEST(SntpQuery, AsksIpv6Servers) {
    FakeTimeServer server([](const Bytes& request) { return Replies{goodReply(request)}; },
                          AF_INET6);
    if (!server.bound())
        GTEST_SKIP() << "no IPv6 loopback here";
    const net::QueryResult r = net::query("::1", server.port(), {1, 2000});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.address, "::1");
    EXPECT_LT(std::abs(r.evaluation.offsetNs), 50'000'000);
}
