/*
 * Checks the count that decides when a scheduled run starts: reading it from text, adding a
 * second, writing it back and comparing it with an interval. The count lives in a caption that
 * clocksync::tick reads; tick returns the next text, and the caller has to store it before the
 * following tick. The run is a callback, called when the interval is reached, and its bool result
 * decides whether a new text comes back. The retry test covers the shorter waits after failed
 * runs.
 */
#include "sync/Scheduler.h"

#include "components/NatTextHandler1.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using clocksync::Count;

TEST(SchedulerCount, ReadsTheThreeFields) {
    NatTextHandler nth;
    // Leading blanks are accepted in a field, "$A" is read as hexadecimal 10, and a fourth field
    // is ignored.
    const struct {
        const char* text;
        Count count;
    } good[] = {
        {"23:59:58", {23, 59, 58}}, {"0:12:5", {0, 12, 5}}, {"01:02:03", {1, 2, 3}},
        {" 4: 5: 6", {4, 5, 6}},    {"$A:0:0", {10, 0, 0}}, {"1:2:3:4", {1, 2, 3}},
    };
    for (const auto& c : good)
        EXPECT_EQ(clocksync::parseCount(nth, c.text), c.count) << c.text;

    // The message names the field that failed, not the whole text. A trailing blank is refused
    // although a leading one is accepted.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"a:0:0", "'a' is not a valid integer value"},
        {"1:2:", "'' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"1:2:3 ", "'3 ' is not a valid integer value"},
    };
    for (const auto& c : bad) {
        try {
            clocksync::parseCount(nth, c.text);
            // Reached only if parseCount did not throw; it marks the test as failed and lets the
            // loop go on to the next text.
            ADD_FAILURE() << c.text << " converted";
        } catch (const platform::ConvertError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(SchedulerCount, AddsOneSecondWithOneCarryPerUnit) {
    const struct {
        Count from, to;
        const char* written;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, "0:0:1"},      {{0, 12, 4}, {0, 12, 5}, "0:12:5"},
        {{0, 0, 59}, {0, 1, 0}, "0:1:0"},     {{0, 59, 59}, {1, 0, 0}, "1:0:0"},
        {{12, 59, 59}, {13, 0, 0}, "13:0:0"}, {{23, 59, 58}, {23, 59, 59}, "23:59:59"},
        {{23, 59, 59}, {0, 0, 0}, "0:0:0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clocksync::addSecond(c.from), c.to) << clocksync::formatCount(c.from);
        EXPECT_EQ(clocksync::formatCount(clocksync::addSecond(c.from)), c.written);
    }
}

// Ticks from `start` against an interval; returns the ticks (from 1) that started a run and
// leaves the last written count in `caption`.
std::vector<int> runTicks(std::string& caption, std::int64_t interval, int ticks) {
    NatTextHandler nth;
    std::vector<int> runs;
    for (int t = 1; t <= ticks; ++t) {
        const auto written = clocksync::tick(nth, caption, interval, [&] {
            runs.push_back(t);
            return true;
        });
        // The callback returns true throughout, so a text is expected here; value() would throw if
        // there were none.
        caption = written.value();
    }
    return runs;
}

TEST(SchedulerRetry, OneTwoFourEightMinutesNeverBeyondTheInterval) {
    // The wait is 60 seconds doubled for each further failure and capped at the interval: 10
    // failures give 60 * 512 = 30720, while 11 would give 61440 and are held to 43200. The row
    // with 1000 failures shows that the doubling must not overflow.
    const struct {
        int failed;
        std::int64_t interval, wait;
    } rows[] = {
        {0, 43200, 43200}, {1, 43200, 60},     {2, 43200, 120},    {3, 43200, 240},
        {4, 43200, 480},   {10, 43200, 30720}, {11, 43200, 43200}, {1000, 43200, 43200},
        {1, 30, 30},       {3, 180, 180},      {0, 5, 5},          {2, 90000, 120},
    };
    for (const auto& r : rows)
        EXPECT_EQ(clocksync::scheduledWait(r.failed, r.interval), r.wait)
            << r.failed << " failed, interval " << r.interval;
}

TEST(SchedulerTick, StartsRunsWhenTheCountReachesTheInterval) {
    // A tick adds its second first and then compares. From 23:59:58 the first tick gives 86399,
    // already past 12 hours, so it runs and writes 0:0:0; two more ticks leave 0:0:2. With 5
    // seconds, the ticks after a run count 1 to 5, so runs fall on ticks 1, 6 and 11.
    const struct {
        const char* name;
        Count interval;
        const char* start;
        int ticks;
        std::vector<int> runs;
        const char* last;
    } cases[] = {
        {"default 12 h: first tick at once", {12, 0, 0}, "23:59:58", 3, {1}, "0:0:2"},
        {"24 h never runs, wraps", {24, 0, 0}, "23:59:58", 3, {}, "0:0:1"},
        {"24 h 30 min never runs", {24, 30, 0}, "23:59:58", 3, {}, "0:0:1"},
        {"5 s: every five ticks after the run", {0, 0, 5}, "23:59:58", 12, {1, 6, 11}, "0:0:1"},
        {"1 s: every tick", {0, 0, 1}, "0:0:0", 3, {1, 2, 3}, "0:0:0"},
        {"0 s: every tick", {0, 0, 0}, "0:0:0", 3, {1, 2, 3}, "0:0:0"},
        {"1 min, reached across the carry", {0, 1, 0}, "0:0:58", 3, {2}, "0:0:1"},
        {"12 h, a count near the end", {12, 0, 0}, "11:59:58", 3, {2}, "0:0:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string caption = c.start;
        EXPECT_EQ(runTicks(caption, clocksync::toSeconds(c.interval), c.ticks), c.runs);
        EXPECT_EQ(caption, c.last);
    }
}

// Ticks that arrive while the run waits read the count the starting tick has not yet written.
TEST(SchedulerTick, NestedTicksDuringARunRestartTheCountAfterIt) {
    NatTextHandler nth;
    const std::int64_t interval = 5;
    std::string caption = "0:0:4";
    bool busy = false;
    int started = 0, refused = 0;
    std::vector<std::string> seenByRefused;
    // A tick whose run, once started, lets seven more ticks through before it ends; a run
    // asked for meanwhile is refused, as the busy state does.
    const auto tickWith = [&](auto& self) -> std::optional<std::string> {
        // The lambda receives itself as an argument because it cannot name itself, and its return
        // type is written out because it calls itself.
        return clocksync::tick(nth, caption, interval, [&] {
            if (busy) {
                ++refused;
                seenByRefused.push_back(caption);
                // A refused run still returns true, so the count starts again from 0:0:0 as after
                // a real one.
                return true;
            }
            busy = true;
            ++started;
            for (int nested = 0; nested < 7; ++nested)
                caption = self(self).value();
            busy = false;
            return true;
        });
    };
    // The first nested tick still reads 0:0:4, is refused and writes 0:0:0. Four more bring the
    // caption back to 0:0:4, the sixth is refused, and the seventh writes 0:0:1.
    const auto outer = tickWith(tickWith);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(refused, 2); // the first nested tick, and the one five ticks later
    EXPECT_EQ(seenByRefused, (std::vector<std::string>{"0:0:4", "0:0:4"}));
    EXPECT_EQ(caption, "0:0:1"); // what the last nested tick wrote
    EXPECT_EQ(outer, "0:0:0");   // and what the starting tick writes over it
}

TEST(SchedulerTick, ARunEndingOnAnErrorLeavesTheCountUnwritten) {
    NatTextHandler nth;
    // The run is due here, and its false result leaves the caller with no text to store.
    EXPECT_EQ(clocksync::tick(nth, "23:59:58", 60, [] { return false; }), std::nullopt);
    EXPECT_EQ(clocksync::tick(nth, "0:0:10", 60, [] { return false; }), "0:0:11"); // no run
    EXPECT_THROW(clocksync::tick(nth, "x:0:0", 60, [] { return true; }), platform::ConvertError);
}

} // namespace
