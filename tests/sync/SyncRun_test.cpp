#include "sync/SyncRun.h"

#include "components/NatTextHandler1.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncRunText, FirstLineEndsAtAnyLineBreak) {
    EXPECT_EQ(syncrun::firstLine("x\r\ny"), "x");
    EXPECT_EQ(syncrun::firstLine("a\nb"), "a");
    EXPECT_EQ(syncrun::firstLine("solo"), "solo");
}

TEST(SyncRunText, WebRepliesGiveDateTimeAndStatus) {
    struct Case {
        const char* line;
        const char* date;
        const char* time;
        const char* status;
    };
    const Case cases[] = {
        {"14/12/07, 15:22:10", "14/12/07", "15:22:10", "Current time at B is 14/12/2007 15:22:10"},
        {"5/3/07, 9:05:03 GMT", "5/3/07", "9:05:03", "Current time at B is 5/3/2007 9:05:03"},
        {"1/1/0x10, 0:0:0", "1/1/0x10", "0:0:0", "Current time at B is 1/1/2016 0:0:0"},
    };
    NatTextHandler nth;
    for (const Case& c : cases) {
        const auto f = syncrun::replyFields(nth, c.line);
        EXPECT_EQ(f.dateText, c.date);
        EXPECT_EQ(f.timeText, c.time);
        EXPECT_EQ(syncrun::webStatus(nth, "B", f), c.status);
    }
}

TEST(SyncRunText, ReplyWithoutAWholeYearFailsWithTheConversionMessage) {
    NatTextHandler nth;
    const std::pair<const char*, const char*> cases[] = {
        {"<html>Not Found</html>", "'html>' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"14/12/zz, 1:2:3", "'zz' is not a valid integer value"},
    };
    for (const auto& [line, message] : cases) {
        try {
            syncrun::webStatus(nth, "B", syncrun::replyFields(nth, line));
            ADD_FAILURE() << line;
        } catch (const platform::ConvertError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(SyncRunText, OnlyPlainServerNamesReachTheCommand) {
    for (const char* ok : {"127.0.0.1", "time-server_2.example.org", "", "Host"})
        EXPECT_TRUE(syncrun::isSafeServerText(ok)) << ok;
    for (const char* bad : {"a b", "a&b", "a|b", "a;reboot", "$(id)", "`id`", "a\nb", "a>b", "x'y",
                            "\"q\"", "caf\xC3\xA9", "a/b", "a\\b"})
        EXPECT_FALSE(syncrun::isSafeServerText(bad)) << bad;
    EXPECT_EQ(syncrun::netTimeCommand("10.0.0.1"), "net time \\\\10.0.0.1 /set /yes");
}

TEST(SyncRunText, FailureLinesBeginWithUnableOrUnknow) {
    for (const char* yes : {"Unable to set time with B", "Unknown server", "Unable", "Unknow"})
        EXPECT_TRUE(syncrun::isFailureLine(yes)) << yes;
    for (const char* no : {"unable to", "Unabl", "", "Current time at B", " Unable"})
        EXPECT_FALSE(syncrun::isFailureLine(no)) << no;
}

} // namespace
