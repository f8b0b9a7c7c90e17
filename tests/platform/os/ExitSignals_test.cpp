#include "platform/os/ExitSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

using platform::ExitSignals;

// The program under the caught signals, in a child process of its own: two ending signals
// arrive before its event loop turns, with or without a Hold standing. Ends with the number of
// signals the loop then saw (at most 2 seconds of waiting for them), unless a signal ends it.
void twoSignalsBeforeTheLoop(bool held) {
    ExitSignals caught;
    int seen = 0;
    QObject::connect(&caught, &ExitSignals::received, [&seen] { ++seen; });
    {
        std::optional<ExitSignals::Hold> hold; // as while a file is replaced
        if (held)
            hold.emplace();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
    }
    const QDeadlineTimer deadline(2000);
    while (seen < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    _exit(seen);
}

TEST(ExitSignalsDeathTest, ASecondSignalEndsAtOnceUnlessAHoldStands) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Ending takes too long for whoever sends a second one: it ends the process as if nothing
    // had caught it.
    EXPECT_EXIT(twoSignalsBeforeTheLoop(false), ::testing::KilledBySignal(SIGTERM), "");
    // While a file is being replaced, both wait their turn: the work finishes, and the loop
    // then ends the program the way it always does.
    EXPECT_EXIT(twoSignalsBeforeTheLoop(true), ::testing::ExitedWithCode(2), "");
}

} // namespace
