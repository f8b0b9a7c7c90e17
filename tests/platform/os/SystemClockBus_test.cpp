// The time-service call inside the program's own event loop, against a socket of the test's own
// that takes the connection and never says a word (no bus, no service: nothing can set a
// clock). The answers of a real bus and service are tested by time_service_e2e.sh.
#include "platform/os/SystemClockBus.h"

#include "platform/os/EventLoop.h"
#include "tests/support/Files.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::timebus::askSetTime;
using Kind = platform::timebus::Outcome::Kind;

// Accepts every connection and keeps it open without a word.
class SilentBus {
public:
    SilentBus() {
        server_.listen(QString::fromStdString(folder_.file("bus")));
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection())
                held_.emplace_back(s);
        });
    }
    std::string address() const { return "unix:path=" + server_.fullServerName().toStdString(); }
    bool listening() const { return server_.isListening(); }
    std::size_t connections() const { return held_.size(); }

private:
    testsupport::TempFolder folder_{"tivanel-silent-bus"};
    QLocalServer server_;
    std::vector<std::unique_ptr<QLocalSocket>> held_;
};

// Ending the program (a signal, Exit) while the bus keeps silent: the call returns at once with
// nothing done, instead of holding the end for the rest of its bound.
TEST(TimeServiceCall, EndingTheProgramEndsTheWait) {
    SilentBus bus;
    ASSERT_TRUE(bus.listening());
    QTimer ending;
    ending.setSingleShot(true);
    QObject::connect(&ending, &QTimer::timeout, [] { platform::setEnding(true); });
    ending.start(300);
    const auto outcome = askSetTime(bus.address(), 1000, false, 60000);
    const bool ended = platform::isEnding();
    platform::setEnding(false);
    EXPECT_TRUE(ended) << "the call returned before the program started ending";
    EXPECT_EQ(outcome.kind, Kind::Ending) << outcome.detail;
    EXPECT_EQ(bus.connections(), 1u);
}

// The bound covers connecting and authenticating: a bus that never finishes them is given up
// with the reason, while the loop kept turning.
TEST(TimeServiceCall, ASilentBusIsGivenUpAtTheBoundWithTheLoopTurning) {
    SilentBus bus;
    ASSERT_TRUE(bus.listening());
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start(20);
    const auto outcome = askSetTime(bus.address(), 1000, false, 800);
    EXPECT_EQ(outcome.kind, Kind::NoBus);
    EXPECT_EQ(outcome.detail, "the bus did not answer within 0.8 s");
    EXPECT_GT(turns, 5) << "the loop did not turn while the bus was silent";
}

} // namespace
