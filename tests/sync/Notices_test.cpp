// What the program tells the user beside the Event Log: notifications on a change of result,
// the tray icon's tooltip, and the word about an offset that does not match the time zone.
#include "sync/Advice.h"
#include "sync/Notices.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using clocksync::Notice;

namespace {

// A success line; the doubled backslashes in these literals stand for the two that precede the
// host in the text.
constexpr const char* Good = "Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10";
constexpr const char* NoAnswer =
    "Unable to set time with \\\\127.0.0.1: net: no answer from 127.0.0.1 port 123 after 3 tries";
// The part after the semicolon is technical detail, which the shortened texts below are expected
// to drop.
constexpr const char* Refused =
    "Unable to set the clock: Permission denied; the time service refused: Access denied";
// Reads like a failure but starts with neither "Unable" nor "Unknow", so the notifier does not
// count it as one.
constexpr const char* Failed = "net: the clock was not set";

// Runs one sequence of run results through one notifier: which runs gave a notice, and its
// title's last word.
std::vector<std::string> noticesFor(const std::vector<std::string>& lines) {
    // One notifier serves the whole sequence, since its answer to a line depends on the results it
    // was given before.
    clocksync::ResultNotices notices;
    std::vector<std::string> said;
    for (const std::string& line : lines) {
        const auto notice = notices.runEnded(line);
        // A missing notice must be tested first, because the title can be read only when there is
        // one.
        said.push_back(!notice                                            ? "-"
                       : notice->title.find("again") != std::string::npos ? "works again"
                                                                          : "failed");
    }
    return said;
}

} // namespace

TEST(ResultNotices, OnlyAChangeOfResultIsNotified) {
    // In the third row the first success is silent, the first NoAnswer gives a notice and its
    // repeat does not, the next success reports recovery, and Refused counts as a new failure. Two
    // different failure texts in a row are still one unchanged result, as the second row shows.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> said;
    } rows[] = {
        {"success from the start says nothing", {Good, Good, Good}, {"-", "-", "-"}},
        {"the first failure, then never per run",
         {NoAnswer, NoAnswer, Refused, "Unknown host"},
         {"failed", "-", "-", "-"}},
        {"failure after success, success after failure",
         {Good, NoAnswer, NoAnswer, Good, Good, Refused},
         {"-", "failed", "-", "works again", "-", "failed"}},
        {"a line beginning \"Unknow\" is a failure",
         {"Unknown host", Good},
         {"failed", "works again"}},
        {"the rest of a line decides nothing", {Failed, Good}, {"-", "-"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(noticesFor(row.lines), row.said) << row.name;
}

TEST(ResultNotices, TheNoticeLeadsWithTheAdviceAndLeavesTheDetailToTheEventLog) {
    clocksync::ResultNotices notices;
    EXPECT_EQ(notices.runEnded(NoAnswer),
              (Notice{"Tivanel: the clock was not synchronised", NoAnswer}));
    // This notice appears only because the same object has just been told of a failure; a success
    // given to a new notifier is silent.
    EXPECT_EQ(notices.runEnded(Good), (Notice{"Tivanel: the clock is synchronised again", Good}));
    // The advice becomes the first line of the body, and the result line is cut at its semicolon.
    EXPECT_EQ(notices.runEnded(Refused, "Do this"),
              (Notice{"Tivanel: the clock was not synchronised",
                      "Do this\nUnable to set the clock: Permission denied"}));

    // A line of megabytes from a page or a command does not become a notification of megabytes.
    clocksync::ResultNotices fresh;
    const auto big = fresh.runEnded("Unable to set time with " + std::string(1'000'000, 'x'));
    // The checks below dereference the optional, so the test has to stop if there is no notice.
    ASSERT_TRUE(big);
    EXPECT_LE(big->body.size(), 1000u);
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the body are
    // compared.
    EXPECT_EQ(big->body.substr(big->body.size() - 3), "\u2026");
}

TEST(TrayToolTip, SaysTheLastRunAndTheNext) {
    // The time left is the interval minus the count, rounded down to whole minutes: 43200 - 1
    // leaves 43199 seconds, which is 11 h 59 min. 90 - 50 leaves 40 seconds, under a minute, and a
    // count already past the interval gives the same text instead of a negative time. A count
    // wraps after 23:59:59, or 86399, so an interval of 86400 or more is never reached.
    const struct {
        const char* name;
        std::int64_t count, interval;
        const char* next;
    } rows[] = {
        {"just after a run, default interval", 1, 12 * 3600, "next in 11 h 59 min"},
        {"a whole number of hours left", 0, 12 * 3600, "next in 12 h 0 min"},
        {"minutes only", 100, 400, "next in 5 min"},
        {"under a minute", 50, 90, "next in under 1 min"},
        {"interval 0: every tick", 7, 0, "next in under 1 min"},
        {"24 h: the count never gets there", 10, 24 * 3600, "no scheduled runs"},
        {"24:59:59", 10, 24 * 3600 + 3599, "no scheduled runs"},
        {"interval shortened below the count", 3000, 60, "next in under 1 min"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(clocksync::nextRunText(row.count, row.interval), row.next) << row.name;

    // With no advice or offset warning the tooltip has three lines; an empty last argument adds no
    // blank one.
    EXPECT_EQ(clocksync::trayToolTip(std::nullopt, "next in under 1 min", ""),
              "Tivanel\nNo run yet\nnext in under 1 min");
    EXPECT_EQ(clocksync::trayToolTip(clocksync::LastRun{"15:22:11", Good, std::nullopt}, "next in 11 h 59 min",
                                     "Offset +0:00:00 but …"),
              "Tivanel\nLast run 15:22:11: Current time at \\\\127.0.0.1 is 14/12/2007 "
              "15:22:10\nnext in 11 h 59 min\nOffset +0:00:00 but …");
    // A long line is cut to fit, and a line break in it cannot add lines of its own.
    const std::string tip = clocksync::trayToolTip(
        clocksync::LastRun{"9:00:00",
                           "Unable to set time with x\nforged line" + std::string(500, 'y'),
                           std::nullopt},
        "no scheduled runs", "");
    // "Tivanel" and its line break take 8 bytes, so the second line starts at index 8.
    const std::string lastRunLine = tip.substr(8, tip.find('\n', 8) - 8);
    // The break inside the message is expected as a visible backslash and n. Comparing rfind from
    // position 0 with 0 tests that the line starts with this text.
    EXPECT_EQ(lastRunLine.rfind("Last run 9:00:00: Unable to set time with x\\nforged liney", 0),
              0u)
        << tip;
    EXPECT_EQ(lastRunLine.substr(lastRunLine.size() - 3), "\u2026") << tip;
    // The cut falls on the long line alone; the line about the next run must still be there
    // complete.
    EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), "no scheduled runs");

    // Advice leads, whole, and the line under it keeps no technical detail.
    const std::string advice(clocksync::MaxAdviceChars, 'a');
    EXPECT_EQ(
        clocksync::trayToolTip(clocksync::LastRun{"9:00:00",
                                                  "Unable to set the clock: Permission denied; " +
                                                      std::string(500, 'z'),
                                                  advice},
                               "next in 5 min", ""),
        "Tivanel\n" + advice +
            "\nLast run 9:00:00: Unable to set the clock: Permission denied\nnext in 5 min");
}

TEST(OffsetNotice, OffsetsAreWrittenWithTheirSign) {
    // The sign belongs to the whole value, not to each field: -3661 seconds is 1 hour, 1 minute
    // and 1 second with a single minus. Zero takes a plus, and hours are not padded.
    const struct {
        long seconds;
        const char* text;
    } rows[] = {{0, "+0:00:00"},
                {3600, "+1:00:00"},
                {-1800, "-0:30:00"},
                {-3661, "-1:01:01"},
                {24 * 3600 + 59 * 60 + 59, "+24:59:59"},
                {5, "+0:00:05"}};
    for (const auto& row : rows)
        EXPECT_EQ(clocksync::formatOffset(row.seconds), row.text) << row.seconds;
}

namespace {

// TZ set for one test, then put back as it was.
class BerlinZone : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "Windows takes the zone from its own settings, not from TZ";
#endif
        if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
            GTEST_SKIP() << "no time zone data for Europe/Berlin (package tzdata)";
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        setenv("TZ", "Europe/Berlin", 1);
        // The C library keeps its own copy of the zone data, so tzset must follow the change of TZ
        // for it to take effect.
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        // Without this second call later tests in the process could still work with Berlin time.
        tzset();
    }
    // The two moments lie on either side of the change to daylight saving time, so the same zone
    // gives two offsets.
    static constexpr std::int64_t Winter = 1768478400; // 15 January 2026, 12:00 GMT
    static constexpr std::int64_t Summer = 1784116800; // 15 July 2026, 12:00 GMT

private:
    // Optional, so that a TZ that was not set can be told from one set to an empty string.
    std::optional<std::string> saved_;
};

} // namespace

TEST_F(BerlinZone, TheZoneIsReadAsOfTheMomentAsked) {
    EXPECT_EQ(platform::zoneAt(Winter), (platform::ZoneOffset{3600, "CET"}));
    EXPECT_EQ(platform::zoneAt(Summer), (platform::ZoneOffset{7200, "CEST"}));
}

TEST_F(BerlinZone, AnOffsetThatMissesTheZoneIsSaid) {
    // For a web source the offset is compared with the zone at that moment: 3600 is right in
    // winter and wrong in summer. For a local server the zone does not matter; an offset of 0 is
    // silent and 3600 is reported as moving the clock away from the server's time.
    const struct {
        const char* name;
        bool web;
        long offset;
        std::int64_t at;
        const char* notice; // nullptr: nothing to say
    } rows[] = {
        {"web, default offset, winter", true, 0, Winter,
         "Offset +0:00:00 but this computer's time zone (CET) is +1:00:00 now: the clock is set "
         "to GMT+0:00:00; set the offset to +1:00:00 in Options to follow this computer's time "
         "zone"},
        {"web, offset set in winter, summer came", true, 3600, Summer,
         "Offset +1:00:00 but this computer's time zone (CEST) is +2:00:00 now: the clock is "
         "set to GMT+1:00:00; set the offset to +2:00:00 in Options to follow this computer's "
         "time zone"},
        {"web, offset set in winter, still winter", true, 3600, Winter, nullptr},
        {"web, offset set in summer", true, 7200, Summer, nullptr},
        {"local server, no offset", false, 0, Winter, nullptr},
        {"local server, the zone's offset added on top", false, 3600, Winter,
         "Offset +1:00:00 moves the clock away from the time server's: the clock is set to the "
         "server's time +1:00:00"},
    };
    for (const auto& row : rows) {
        const auto notice = clocksync::offsetNotice(row.web, row.offset, platform::zoneAt(row.at));
        // Both sides replace a missing notice with the same placeholder, so a null pointer is
        // never compared as a string.
        EXPECT_EQ(notice.value_or("(nothing)"), row.notice ? row.notice : "(nothing)") << row.name;
    }
}

// An offset that was the zone's moves with the zone; any other stays the user's.
TEST_F(BerlinZone, AnOffsetThatWasTheZonesFollowsIt) {
    const long winter = platform::zoneAt(Winter).seconds, summer = platform::zoneAt(Summer).seconds;
    // The offset is replaced only if it equals the zone's earlier value and the zone has since
    // changed. 1800 never matched the zone's 3600 and is left alone, while -18000 follows the zone
    // to -14400. Without a known earlier value nothing can be concluded, so nothing is changed.
    const struct {
        const char* name;
        long offset;
        std::optional<long> before;
        long now;
        std::optional<long> followed;
    } rows[] = {
        {"summer time began", winter, winter, summer, summer},
        {"summer time ended", summer, summer, winter, winter},
        {"the zone did not move", winter, winter, winter, std::nullopt},
        {"an offset of the user's own", 1800, winter, summer, std::nullopt},
        {"the zone before not known", winter, std::nullopt, summer, std::nullopt},
        {"west of GMT", -18000, -18000, -14400, -14400},
    };
    for (const auto& r : rows)
        EXPECT_EQ(clocksync::followedOffset(r.offset, r.before, r.now), r.followed) << r.name;
    EXPECT_EQ(clocksync::offsetFollowed(winter, summer),
              (clocksync::Notice{"Tivanel: offset changed",
                                 "Offset changed from +1:00:00 to +2:00:00 with this computer's "
                                 "time zone"}));
}

TEST_F(BerlinZone, TheOffsetNoticeIsSaidOnceAndAgainWhenTheZoneMoves) {
    // The checks share this object and build on each other, so their order matters.
    clocksync::OffsetNotices notices;
    const auto check = [&](bool web, long offset, std::int64_t at) {
        const auto notice = notices.check(web, offset, platform::zoneAt(at));
        // The body is cut before " now" to keep the expected texts short. The local server's
        // notice does not contain that word; find then returns npos and substr keeps the whole
        // body.
        return notice ? notice->body.substr(0, notice->body.find(" now")) : std::string("-");
    };
    const std::string winter = "Offset +0:00:00 but this computer's time zone (CET) is +1:00:00";
    const std::string summer = "Offset +0:00:00 but this computer's time zone (CEST) is +2:00:00";
    EXPECT_EQ(check(true, 0, Winter), winter);
    EXPECT_EQ(check(true, 0, Winter), "-");
    // A day later the zone is still CET, so passing time alone does not repeat the notice.
    EXPECT_EQ(check(true, 0, Winter + 86400), "-");
    EXPECT_EQ(check(true, 0, Summer), summer); // daylight saving began
    EXPECT_EQ(check(true, 0, Summer), "-");
    // This silence means that the offset fits the zone, unlike the one before, which means the
    // notice was already given.
    EXPECT_EQ(check(true, 7200, Summer), "-"); // the user set it right
    EXPECT_EQ(check(true, 7200, Winter),       // and it went wrong again with winter time
              "Offset +2:00:00 but this computer's time zone (CET) is +1:00:00");
    EXPECT_EQ(check(false, 7200, Winter).substr(0, 40), "Offset +2:00:00 moves the clock away fro");
    EXPECT_EQ(check(false, 7200, Summer), "-"); // the server's notice does not follow the zone
}
