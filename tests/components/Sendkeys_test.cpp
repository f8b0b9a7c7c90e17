/*
 * Checks which key events, window calls and tick readings TSendkeys produces, with a fake system
 * in place of the real one. Each fixture test sets up the fake's windows or ticks, calls the
 * object and compares what the fake recorded. The fake is shared by the whole process, so it is
 * reset before each fixture test, and its lists are cleared between steps that are compared
 * separately. Tests of the message queue post a queued call first and see from its effect whether,
 * and when, the queue ran.
 */
#include "components/Sendkeys.h"

#include "tests/support/FakeSystem.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>

using testsupport::fake;
using Key = testsupport::FakeSystem::KeyEvent;

namespace {

constexpr bool DOWN = true, UP = false;

class SendkeysTest : public ::testing::Test {
protected:
    void SetUp() override { fake().reset(); }
    // The fake's scan code of a virtual key is the key itself.
    static std::vector<Key> tap(std::uint8_t vk) { return {{vk, vk, DOWN}, {vk, vk, UP}}; }
    // The automatic Shift carries scan code 0x2A, while a Shift asked for in the string gets 0x10
    // from the fake, so the expected lists tell the two apart.
    static std::vector<Key> shifted(std::uint8_t vk) {
        return {{0x10, 0x2A, DOWN}, {vk, vk, DOWN}, {vk, vk, UP}, {0x10, 0x2A, UP}};
    }
    static std::vector<Key> join(std::initializer_list<std::vector<Key>> parts) {
        std::vector<Key> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    TSendkeys keys;
};

TEST_F(SendkeysTest, KeyEventsOfKeyStrings) {
    struct Row {
        const char* name;
        std::string keys;
        std::vector<Key> expected;
    };
    // Codes 0xFA to 0xFF press and release Shift, Ctrl and Alt in turn. Literals are split after
    // such a code because a hex escape would take a following "A" or "a" as another digit. The
    // control code row gives its length, 6, to keep the final zero.
    const Row rows[] = {
        {"small letter", "a", tap(0x41)},
        {"capital letter gets the automatic Shift", "A", shifted(0x41)},
        {"digits and space", "1 2", join({tap('1'), tap(0x20), tap('2')})},
        {"Ctrl held: no automatic Shift",
         "\xFC"
         "A\xFD",
         join({{{0x11, 0x11, DOWN}}, tap(0x41), {{0x11, 0x11, UP}}})},
        // Releasing Shift clears the flag although Ctrl is still down.
        {"a release clears the flag",
         "\xFC\xFA\xFB"
         "A",
         join({{{0x11, 0x11, DOWN}, {0x10, 0x10, DOWN}, {0x10, 0x10, UP}}, shifted(0x41)})},
        {"a modifier never released stays down",
         "\xFE"
         "a",
         join({{{0x12, 0x12, DOWN}}, tap(0x41)})},
        {"Alt pair", "\xFE\xFF", {{0x12, 0x12, DOWN}, {0x12, 0x12, UP}}},
        {"a character with no key", "!", shifted(0xFF)},
        {"the last character code", "\xE3", shifted(0xFF)},
        {"function keys", "\xE4\xE5\xEF", join({tap(0x70), tap(0x71), tap(0x7B)})},
        {"navigation keys", "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9",
         join({tap(0x24), tap(0x23), tap(0x26), tap(0x28), tap(0x25), tap(0x27), tap(0x21),
               tap(0x22), tap(0x2D), tap(0x2E)})},
        {"control codes are their own keys", std::string("\b\t\r\x1B\x1F\0", 6),
         join({tap(8), tap(9), tap(13), tap(27), tap(31), tap(0)})},
    };
    // One TSendkeys serves all rows in order, so whatever it keeps between calls carries over. The
    // Alt pair row ends with the release of the Alt that the row before it left down.
    for (const Row& r : rows) {
        fake().keyEvents.clear();
        keys.SendKeys(r.keys);
        EXPECT_EQ(fake().keyEvents, r.expected) << r.name;
    }
}

// The receiving window reacts to each character before the next one is sent.
TEST_F(SendkeysTest, RunsTheMessageQueueAfterEachCharacter) {
    std::size_t seenBySecond = 0, seenByFirst = 0;
    bool emptyRan = false;
    QMetaObject::invokeMethod(
        qApp, [&] { emptyRan = true; }, Qt::QueuedConnection);
    keys.SendKeys("");
    EXPECT_FALSE(emptyRan) << "an empty string must not run the queue";
    EXPECT_TRUE(fake().keyEvents.empty());
    // Runs the call still queued from the empty string, which refers to a local of this test,
    // before the next one is posted.
    QCoreApplication::processEvents();

    QMetaObject::invokeMethod(
        qApp, [&] { seenByFirst = fake().keyEvents.size(); }, Qt::QueuedConnection);
    keys.SendKeys("aB");
    // The call runs between the characters: "a" has given its 2 events and "B" none of its 4 yet.
    EXPECT_EQ(seenByFirst, 2u);
    QMetaObject::invokeMethod(
        qApp, [&] { seenBySecond = fake().keyEvents.size(); }, Qt::QueuedConnection);
    keys.SendKeys("\xFA");
    // 2 events for "a", 4 for "B" and 1 for the lone Shift press, so the queue runs after a
    // modifier code too.
    EXPECT_EQ(seenBySecond, 7u);
}

TEST_F(SendkeysTest, DelayCountsUnsignedTicksAndRunsTheQueueAtLeastOnce) {
    struct Row {
        std::int32_t ms;
        std::uint32_t start, step;
        int reads; // tick readings before the delay ends
    };
    // The fake's count moves by step at each reading. For 25 ms in steps of 10, the first reading
    // is the start and the next three show 10, 20 and 30 elapsed, so 4 readings. A negative time
    // must end at the second reading, not count as a huge unsigned one.
    const Row rows[] = {
        {0, 0, 1, 2},           {-5, 0, 1, 2},
        {INT32_MIN, 0, 1, 2},   {10, 0, 10, 2},           // exactly the time asked for ends it
        {25, 0, 10, 4},         {30, 0xFFFFFFF0u, 10, 4}, // across the wrap of the tick count
        {5, 0xFFFFFFFEu, 1, 6},
    };
    for (const Row& r : rows) {
        fake().ticks = r.start;
        fake().tickStep = r.step;
        bool ran = false;
        QMetaObject::invokeMethod(
            qApp, [&] { ran = true; }, Qt::QueuedConnection);
        keys.Delay(r.ms);
        EXPECT_TRUE(ran) << r.ms;
        // The cast wraps the expected value as the tick count does: 0xFFFFFFF0 plus 4 steps of 10
        // is 24.
        EXPECT_EQ(fake().ticks, std::uint32_t(r.start + r.step * std::uint32_t(r.reads)))
            << "delay " << r.ms << " from " << r.start;
    }
}

// Between events the delay sleeps in the loop; it does not read the clock over and over.
TEST_F(SendkeysTest, DelayWaitsForEventsInsteadOfSpinning) {
    fake().ticks = 0;
    fake().tickStep = 1;
    bool jumped = false;
    // Fires only if the delay runs the event loop, and then moves the clock past the end of the
    // delay at once.
    QTimer::singleShot(50, [&] {
        fake().ticks += 100000;
        jumped = true;
    });
    keys.Delay(100000);
    ASSERT_TRUE(jumped);
    // With a step of 1, what lies above the jump of 100000 is the number of readings. A loop that
    // polled through the 50 ms would make far more than 20.
    EXPECT_LT(fake().ticks - 100000, 20u) << "the tick count was read over and over";
}

TEST_F(SendkeysTest, WindowsByTitle) {
    fake().windows = {{"Notepad", 7}, {std::string(255, 'x'), 8}, {"Note", 9}};
    fake().iconic = {8};
    EXPECT_EQ(keys.GetHandleFromWindowTitle("Notepad"), 7u);
    EXPECT_EQ(keys.GetHandleFromWindowTitle("notepad"), 0u);
    // The title goes as a zero-terminated text of at most 255 characters.
    EXPECT_EQ(keys.GetHandleFromWindowTitle(std::string(300, 'x')), 8u);
    // The explicit length keeps the zero inside the string; the search must stop there and find
    // "Note", not "Notepad".
    EXPECT_EQ(keys.GetHandleFromWindowTitle(std::string("Note\0pad", 8)), 9u);
    EXPECT_EQ(fake().windowCalls.at(2), "find " + std::string(255, 'x'));

    fake().windowCalls.clear();
    // Window 7 is not iconic and is brought to the top; window 8 is iconic and is only restored.
    keys.MakeWindowActive(7);
    keys.MakeWindowActive(8);
    EXPECT_EQ(fake().windowCalls,
              (std::vector<std::string>{"iconic 7", "top 7", "iconic 8", "show 8 restore"}));
}

TEST_F(SendkeysTest, SendKeysToActivatesTheWindowThenTypes) {
    fake().windows = {{"Form", 5}};
    keys.SendKeysTo("Form", "a");
    EXPECT_EQ(fake().windowCalls, (std::vector<std::string>{"find Form", "iconic 5", "top 5"}));
    EXPECT_EQ(fake().keyEvents, tap(0x41));

    // No such window: nothing is activated, and the keys still go out.
    fake().windowCalls.clear();
    fake().keyEvents.clear();
    keys.SendKeysTo("Missing", "b");
    // The failed search gives handle 0, which still goes through both window calls.
    EXPECT_EQ(fake().windowCalls, (std::vector<std::string>{"find Missing", "iconic 0", "top 0"}));
    EXPECT_EQ(fake().keyEvents, tap(0x42));
}

// Zero stands for "no fixed key" at 32 and 227, the two ends of the character range. Codes 228 to
// 239 map to the code less 116, so 228 gives 112 and 239 gives 123.
TEST(SendkeysFixedKey, CodesOutsideTheCharacterRange) {
    EXPECT_EQ(sendkeysFixedKey(0), 0);
    EXPECT_EQ(sendkeysFixedKey(31), 31);
    EXPECT_EQ(sendkeysFixedKey(32), 0);
    EXPECT_EQ(sendkeysFixedKey(227), 0);
    EXPECT_EQ(sendkeysFixedKey(228), 112);
    EXPECT_EQ(sendkeysFixedKey(239), 123);
    // Entry 0 belongs to code 240. The last six are pairs because the press and release codes of a
    // modifier share one key: 250 and 251 both give 0x10.
    const std::uint8_t rest[] = {0x24, 0x23, 0x26, 0x28, 0x25, 0x27, 0x21, 0x22,
                                 0x2D, 0x2E, 0x10, 0x10, 0x11, 0x11, 0x12, 0x12};
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int code = 240; code <= 255; ++code)
        EXPECT_EQ(sendkeysFixedKey(std::uint8_t(code)), rest[code - 240]) << code;
}

} // namespace
