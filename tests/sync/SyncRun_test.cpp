/*
 * Pins down the text rules around a clock synchronisation: how a web reply line becomes date and
 * time fields and then a status line, and which replies end in a ConvertError instead. The
 * remaining tests take the command route, checking which server names are accepted, the exact
 * command built from one, and how an output line is recognised as a failure.
 */
#include "sync/SyncRun.h"

#include "components/NatTextHandler1.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncRunText, WebRepliesGiveDateTimeAndStatus) {
    struct Case {
        const char* line;
        const char* date;
        const char* time;
        const char* status;
    };
    // The status shows the year as 2000 plus the two digits, so 99 gives 2099 and not 1999. Hours
    // and days keep the digits they came with, and text after the time, such as " GMT", is
    // dropped.
    const Case cases[] = {
        {"14/12/07, 15:22:10", "14/12/07", "15:22:10", "Current time at B is 14/12/2007 15:22:10"},
        {"5/3/07, 9:05:03 GMT", "5/3/07", "9:05:03", "Current time at B is 5/3/2007 9:05:03"},
        {"1/1/00, 0:0:0", "1/1/00", "0:0:0", "Current time at B is 1/1/2000 0:0:0"},
        {"31/12/99, 23:59:59", "31/12/99", "23:59:59", "Current time at B is 31/12/2099 23:59:59"},
    };
    NatTextHandler nth;
    for (const Case& c : cases) {
        const auto f = clocksync::replyFields(nth, c.line);
        EXPECT_EQ(f.dateText, c.date);
        EXPECT_EQ(f.timeText, c.time);
        EXPECT_EQ(clocksync::webStatus(nth, "B", f), c.status);
    }
}

TEST(SyncRunText, ReplyWithoutATwoDigitYearOrAWholeTimeFailsWithTheConversionMessage) {
    NatTextHandler nth;
    // The part after the last slash must first convert to an integer, and a failure quotes that
    // part alone: "</html>" leaves 'html>'. A part that converts but is not two digits fails later
    // and quotes the whole date.
    const std::pair<const char*, const char*> cases[] = {
        {"<html>Not Found</html>", "'html>' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"14/12/zz, 1:2:3", "'zz' is not a valid integer value"},
        // A whole number, but not the two digits of "dd/mm/yy": shown as 2000 + it, it would
        // be set as another year.
        {"14/12/100, 15:22:10", "'14/12/100' is not a valid date"},
        {"14/12/1969, 15:22:10", "'14/12/1969' is not a valid date"},
        {"14/12/2007, 15:22:10", "'14/12/2007' is not a valid date"},
        {"14/12/7, 15:22:10", "'14/12/7' is not a valid date"},
        {"14/12/+7, 15:22:10", "'14/12/+7' is not a valid date"},
        {"14/12/ 7, 15:22:10", "'14/12/ 7' is not a valid date"},
        {"14/12/-1, 15:22:10", "'14/12/-1' is not a valid date"},
        {"1/1/0x10, 0:0:0", "'1/1/0x10' is not a valid date"},
        {"1/1/$10, 0:0:0", "'1/1/$10' is not a valid date"},
        // A line cut short is not shown as the current time.
        {"17/12/26, 2", "'2' is not a valid time"},
        {"17/12/26, 20:3", "'20:3' is not a valid time"},
        {"17/12, 20:35:10", "'17/12' is not a valid date"},
    };
    for (const auto& [line, message] : cases) {
        try {
            // Either call may throw, so both stand inside the try.
            clocksync::webStatus(nth, "B", clocksync::replyFields(nth, line));
            ADD_FAILURE() << line;
        } catch (const platform::ConvertError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(SyncRunText, OnlyPlainServerNamesReachTheCommand) {
    for (const char* ok : {"127.0.0.1", "time-server_2.example.org", "", "Host"})
        EXPECT_TRUE(clocksync::isSafeServerText(ok)) << ok;
    // The accented letter is two UTF-8 bytes, both outside ASCII.
    for (const char* bad : {"a b", "a&b", "a|b", "a;reboot", "$(id)", "`id`", "a\nb", "a>b", "x'y",
                            "\"q\"", "caf\xC3\xA9", "a/b", "a\\b"})
        EXPECT_FALSE(clocksync::isSafeServerText(bad)) << bad;
    EXPECT_EQ(clocksync::netTimeCommand("10.0.0.1"), "net time \\\\10.0.0.1 /set /yes");
}

TEST(SyncRunText, FailureLinesBeginWithUnableOrUnknow) {
    // The match is a case-sensitive prefix, so "Unknown" passes through "Unknow".
    for (const char* yes : {"Unable to set time with B", "Unknown server", "Unable", "Unknow"})
        EXPECT_TRUE(clocksync::isFailureLine(yes)) << yes;
    for (const char* no : {"unable to", "Unabl", "", "Current time at B", " Unable"})
        EXPECT_FALSE(clocksync::isFailureLine(no)) << no;
}

} // namespace
