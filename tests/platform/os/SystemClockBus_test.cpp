// The call to the time service over a bus of the test's own: scripted fakes that stay silent,
// refuse, accept or talk nonsense, and a private dbus-daemon that checks the messages for real.
// Nothing here can set a clock: no fake acts on the call, and the daemon has no time service.
#include "platform/os/SystemClockBus.h"

#include "platform/os/EventLoop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace platform::timebus;

// A reply or error message to `serial`, marshalled independently of the client's own code.
QByteArray answer(std::uint32_t serial, const char* errorName, const char* message) {
    QByteArray b;
    auto align = [&](int n) {
        while (b.size() % n)
            b.append('\0');
    };
    auto u32 = [&](std::uint32_t v) {
        align(4);
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    };
    auto str = [&](const char* s) {
        u32(std::uint32_t(qstrlen(s)));
        b.append(s);
        b.append('\0');
    };
    QByteArray body;
    if (message) {
        body.append(char(qstrlen(message))); // a length below 256, little-endian
        body.append(3, '\0');
        body.append(message);
        body.append('\0');
    }
    b.append('l');
    b.append(char(errorName ? 3 : 2));
    b.append(char(1)); // no reply expected
    b.append(char(1));
    u32(std::uint32_t(body.size()));
    u32(99);
    u32(0);
    const qsizetype fields = b.size();
    align(8);
    b.append(char(5)); // reply serial
    b.append("\1u\0", 3);
    u32(serial);
    if (errorName) {
        align(8);
        b.append(char(4)); // error name
        b.append("\1s\0", 3);
        str(errorName);
    }
    if (message) {
        align(8);
        b.append(char(8)); // signature
        b.append("\1g\0", 3);
        b.append("\1s\0", 3);
    }
    const std::uint32_t length = std::uint32_t(b.size() - fields);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = char(length >> (8 * i));
    align(8);
    return b + body;
}

// A bus socket in a folder of the test's own; `script` answers what a client sends (all of it
// so far); what it returns is written back.
class FakeBus {
public:
    explicit FakeBus(std::function<QByteArray(const QByteArray&)> script)
        : script_(std::move(script)) {
        server_.listen(dir_.filePath("bus"));
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                    received += s->readAll();
                    s->write(script_(received));
                });
            }
        });
    }
    QString address() const { return "unix:path=" + server_.fullServerName(); }
    int connections = 0;
    QByteArray received;

private:
    QTemporaryDir dir_;
    QLocalServer server_;
    std::function<QByteArray(const QByteArray&)> script_;
};

// Answers the authentication, then `reply` once the call has arrived whole.
std::function<QByteArray(const QByteArray&)> answering(QByteArray reply) {
    auto sent = std::make_shared<int>(0);
    return [reply, sent](const QByteArray& in) -> QByteArray {
        if (*sent == 0 && in.contains("AUTH EXTERNAL ") && in.endsWith("\r\n")) {
            *sent = 1;
            return "OK 0123456789abcdef0123456789abcdef\r\n";
        }
        if (*sent == 1 && in.contains("SetTime") &&
            in.endsWith(setTimeBody(-1500000, true, true))) {
            *sent = 2;
            return reply;
        }
        return {};
    };
}

struct BusCase {
    const char* name;
    std::function<QByteArray(const QByteArray&)> (*script)();
    bool reached;
    const char* errorName;
    const char* textStart; // of the message or of the reason it was not reached
};

class TimeBus : public ::testing::TestWithParam<BusCase> {};

TEST_P(TimeBus, EndsWithinItsBoundWithTheAnswerOrTheReason) {
    FakeBus bus(GetParam().script());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    const Outcome o = askSetTime(bus.address(), -1500000, true, 1500);
    tick.stop();

    EXPECT_EQ(o.reached, GetParam().reached) << o.unreachable.toStdString();
    if (o.reached) {
        EXPECT_EQ(o.reply.error, GetParam().errorName != nullptr);
        EXPECT_EQ(o.reply.errorName, GetParam().errorName ? GetParam().errorName : "");
        EXPECT_TRUE(QString(o.reply.message + " ").startsWith(GetParam().textStart))
            << o.reply.message.toStdString();
    } else {
        EXPECT_TRUE(o.unreachable.startsWith(GetParam().textStart)) << o.unreachable.toStdString();
    }
    EXPECT_LT(clock.elapsed(), 20000) << "the deadline did not hold";
    if (QString(GetParam().textStart) == "it did not answer") {
        EXPECT_GT(ticks, 5) << "the loop did not turn while the bus was silent";
    }
    EXPECT_EQ(bus.connections, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, TimeBus,
    ::testing::Values(
        BusCase{"AcceptsAndNeverAnswers",
                [] {
                    return std::function<QByteArray(const QByteArray&)>(
                        [](const QByteArray&) { return QByteArray(); });
                },
                false, nullptr, "it did not answer"},
        BusCase{"AuthenticatesThenFallsSilent", [] { return answering({}); }, false, nullptr,
                "it did not answer"},
        BusCase{"Refuses",
                [] {
                    return answering(answer(2, "org.freedesktop.DBus.Error.AccessDenied",
                                            "Permission denied by the test"));
                },
                true, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied by the test"},
        BusCase{"Accepts", [] { return answering(answer(2, nullptr, nullptr)); }, true, nullptr,
                ""},
        BusCase{"RefusesTheClient",
                [] {
                    return std::function<QByteArray(const QByteArray&)>(
                        [](const QByteArray&) { return QByteArray("REJECTED EXTERNAL\r\n"); });
                },
                false, nullptr, "the bus refused this program: REJECTED"},
        BusCase{"TalksNonsense", [] { return answering(QByteArray(64, 'x')); }, false, nullptr,
                "the bus sent something that is not D-Bus"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeBusAddress, NoSocketIsReportedAtOnce) {
    QTemporaryDir dir;
    const Outcome o = askSetTime("unix:path=" + dir.filePath("none"), 1, false, 60000);
    EXPECT_FALSE(o.reached);
    EXPECT_FALSE(o.unreachable.isEmpty());
    const Outcome tcp = askSetTime("tcp:host=127.0.0.1,port=1", 1, false, 60000);
    EXPECT_TRUE(tcp.unreachable.startsWith("no unix socket")) << tcp.unreachable.toStdString();
}

// Without an event loop on the calling thread (the `net` program) the call blocks, bounded.
TEST(TimeBusAddress, SilentBusFromAThreadWithoutLoopEndsOnTheDeadline) {
    FakeBus bus([](const QByteArray&) { return QByteArray(); });
    Outcome o;
    std::thread t([&] { o = askSetTime(bus.address(), 1, false, 800); });
    QTimer guard;
    guard.start(20000);
    bool joined = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { joined = !o.unreachable.isEmpty(); });
    poll.start(20);
    platform::waitUntil([&] { return joined || !guard.isActive(); });
    t.join();
    EXPECT_EQ(o.unreachable, "it did not answer");
}

// A real dbus-daemon reads the messages: it accepts the client and answers the call, here that
// no time service is on this bus.
TEST(TimeBusAddress, RealBusDaemonUnderstandsTheCall) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir dir;
    const QString socket = dir.filePath("bus");
    QFile config(dir.filePath("bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<busconfig><type>custom</type><listen>unix:path=" + socket.toUtf8() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                 "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
                 "own=\"*\"/></policy></busconfig>");
    config.close();
    QProcess bus;
    bus.start(daemon, {"--config-file=" + config.fileName(), "--nofork", "--nopidfile"});
    ASSERT_TRUE(bus.waitForStarted(5000));
    QTimer guard;
    guard.start(10000);
    platform::waitUntil([&] { return QFile::exists(socket) || !guard.isActive(); });
    ASSERT_TRUE(QFile::exists(socket)) << "the bus did not start";

    const Outcome o = askSetTime("unix:path=" + socket, 1000, true, 10000);
    bus.kill();
    bus.waitForFinished(5000);
    ASSERT_TRUE(o.reached) << o.unreachable.toStdString();
    EXPECT_TRUE(o.reply.error);
    EXPECT_EQ(o.reply.errorName, "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_TRUE(o.reply.message.contains("org.freedesktop.timedate1"))
        << o.reply.message.toStdString();
}

} // namespace
