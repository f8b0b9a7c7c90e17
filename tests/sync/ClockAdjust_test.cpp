/*
 * Checks clocksync::adjustClock, which takes a time, a day-first date and a three-part offset as
 * text and returns new time and date texts plus the clock value they stand for. Tables of rows go
 * through two helpers: expectAdjusts compares the three results of a successful call, and
 * failureOf turns a ConvertError into its message. The result is one second later than the time
 * plus the offset, so a zero offset still moves the clock. The locale decides how the date is
 * rebuilt and how the texts are read back.
 */
#include "sync/ClockAdjust.h"

#include "components/NatTextHandler1.h"
#include "platform/text/Error.h"

#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

using clocksync::OffsetTexts;
using platform::LocalDateTime;
using platform::LocaleSettings;

namespace {

using testsupport::localeWith;

// One successful adjustment: the inputs, the two texts expected back and the clock value. The
// offset holds hours, minutes and seconds in that order, each with its own sign.
struct Case {
    const char* time;
    const char* date;
    OffsetTexts offset;
    const char* newTime;
    const char* newDate;
    LocalDateTime clock; // milliseconds 0 in every row
};

// The texts and the clock value are compared separately, because a text can look right and still
// be read back as another day. The input is appended to tell apart the rows that share these
// checks.
void expectAdjusts(const Case& c, const LocaleSettings& locale) {
    NatTextHandler nth;
    const auto r = clocksync::adjustClock(nth, c.time, c.date, c.offset, locale);
    EXPECT_EQ(r.timeText, c.newTime) << c.time << " " << c.date;
    EXPECT_EQ(r.dateText, c.newDate) << c.time << " " << c.date;
    EXPECT_EQ(r.time, c.clock) << c.time << " " << c.date;
}

// Only ConvertError is turned into text; an exception of another type passes through and fails the
// test. A call that succeeds gives "(no error)", so a missing failure shows up as an ordinary
// mismatch of strings.
std::string failureOf(const char* time, const char* date, const OffsetTexts& offset,
                      const LocaleSettings& locale) {
    NatTextHandler nth;
    try {
        clocksync::adjustClock(nth, time, date, offset, locale);
    } catch (const platform::ConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

const OffsetTexts zero{"0", "0", "0"};

TEST(ClockAdjust, WorkedExamplesDayMonthYear) {
    // Times come back without leading zeros, while day and month keep two digits. With an offset
    // of -59 minutes and -59 seconds, 12:00:00 goes back to 11:00:01, and the added second makes
    // it 11:0:2.
    const Case cases[] = {
        {"23:59:59", "31/12/07", zero, "0:0:0", "01/01/08", {2008, 1, 1, 0, 0, 0, 0}},
        {"10:00:00", "31/12/07", zero, "10:0:1", "31/12/07", {2007, 12, 31, 10, 0, 1, 0}},
        {"23:59:59", "30/04/07", zero, "0:0:0", "01/05/07", {2007, 5, 1, 0, 0, 0, 0}},
        {"00:30:00",
         "01/03/08",
         {"-1", "0", "0"},
         "23:30:1",
         "29/02/08",
         {2008, 2, 29, 23, 30, 1, 0}},
        {"00:30:00",
         "01/01/08",
         {"-1", "0", "0"},
         "23:30:1",
         "31/12/07",
         {2007, 12, 31, 23, 30, 1, 0}},
        {"00:00:30",
         "15/06/07",
         {"-1", "0", "0"},
         "23:0:31",
         "14/06/07",
         {2007, 6, 14, 23, 0, 31, 0}},
        {"23:30:00", "15/06/07", {"1", "0", "0"}, "0:30:1", "16/06/07", {2007, 6, 16, 0, 30, 1, 0}},
        {"09:05:03", "01/02/07", {"0", "0", "-5"}, "9:4:59", "01/02/07", {2007, 2, 1, 9, 4, 59, 0}},
        {"12:00:59", "14/12/07", zero, "12:1:0", "14/12/07", {2007, 12, 14, 12, 1, 0, 0}},
        {"12:00:00",
         "14/12/07",
         {"0", "-59", "-59"},
         "11:0:2",
         "14/12/07",
         {2007, 12, 14, 11, 0, 2, 0}},
    };
    for (const auto& c : cases)
        expectAdjusts(c, localeWith("dd/MM/yyyy"));
}

TEST(ClockAdjust, DateRebuiltInTheOrderOfTheShortDatePattern) {
    // The input is day first whatever the pattern says: 14/12/10 is 14 December, written back as
    // 12/14/10.
    expectAdjusts({"12:00:00", "14/12/10", zero, "12:0:1", "12/14/10", {2010, 12, 14, 12, 0, 1, 0}},
                  localeWith("M/d/yyyy"));
    expectAdjusts({"12:00:00", "05/03/07", zero, "12:0:1", "07/03/05", {2007, 3, 5, 12, 0, 1, 0}},
                  localeWith("yyyy/MM/dd"));
    expectAdjusts({"12:00:00", "05/03/07", zero, "12:0:1", "05/03/07", {2007, 3, 5, 12, 0, 1, 0}},
                  localeWith("dd/MM/yy"));
    // Without "/" every piece is the whole pattern, so each position takes the day; read back
    // day first, that is the 5th of May 2005.
    expectAdjusts({"12:00:00", "05/03/07", zero, "12:0:1", "05/05/05", {2005, 5, 5, 12, 0, 1, 0}},
                  localeWith("dd.MM.yyyy", '/'));
    // The rebuilt text is the same 05/05/05 as above, but this locale separates dates with a dot,
    // so reading the slashes back fails.
    EXPECT_EQ(failureOf("12:00:00", "05/03/07", zero, localeWith("dd.MM.yyyy", '.')),
              "'05/05/05' is not a valid date");
    // A piece led by no field letter adds nothing: two fields cannot be read as a date.
    EXPECT_EQ(failureOf("12:00:00", "05/03/07", zero, localeWith("dd/'x'/yyyy")),
              "'05/07' is not a valid date");
}

TEST(ClockAdjust, CalendarCarries) {
    // Before the extra second, 23:30:00 on 31 January plus 24:30:00 is midnight on 2 February, and
    // 00:10:00 on 1 March 2008 minus 24:11:00 is 23:59:00 on 28 February. The years 00 and 99 are
    // read as 2000 and 2099, so one step outside gives 1999 or 2100.
    const Case cases[] = {
        // 29 February only in a leap year
        {"23:59:59", "28/02/08", zero, "0:0:0", "29/02/08", {2008, 2, 29, 0, 0, 0, 0}},
        {"23:59:59", "28/02/07", zero, "0:0:0", "01/03/07", {2007, 3, 1, 0, 0, 0, 0}},
        {"00:30:00",
         "01/03/07",
         {"-1", "0", "0"},
         "23:30:1",
         "28/02/07",
         {2007, 2, 28, 23, 30, 1, 0}},
        // two-day moves, forward across a month end and back across a leap day
        {"23:30:00", "31/01/07", {"24", "30", "0"}, "0:0:1", "02/02/07", {2007, 2, 2, 0, 0, 1, 0}},
        {"00:10:00",
         "01/03/08",
         {"-24", "-11", "0"},
         "23:59:1",
         "28/02/08",
         {2008, 2, 28, 23, 59, 1, 0}},
        // out of the century that two-digit years stand for: the year keeps all its digits
        {"23:59:59", "31/12/99", zero, "0:0:0", "01/01/2100", {2100, 1, 1, 0, 0, 0, 0}},
        {"00:30:00",
         "01/01/00",
         {"-1", "0", "0"},
         "23:30:1",
         "31/12/1999",
         {1999, 12, 31, 23, 30, 1, 0}},
    };
    for (const auto& c : cases)
        expectAdjusts(c, localeWith("dd/MM/yyyy"));
}

TEST(ClockAdjust, FailsAsAConversion) {
    const LocaleSettings dmy = localeWith("dd/MM/yyyy");
    struct Failure {
        const char* time;
        const char* date;
        OffsetTexts offset;
        LocaleSettings locale;
        const char* message;
    };
    // The quoted text tells which step failed. A field that is not a number is named alone, like
    // '05 PM' after the split at the colons, or the empty second field of "20:". Numbers that are
    // out of range or too few are reported with the whole text. '12:0:1' is the rebuilt time, so
    // that row fails on reading the result back.
    const Failure cases[] = {
        {"12:00:00", "14/12/07", {"", "0", "0"}, dmy, "'' is not a valid integer value"},
        {"12:00:00", "14/12/07", {"0", "-", "0"}, dmy, "'-' is not a valid integer value"},
        {"3:04:05 PM", "14/12/07", zero, dmy, "'05 PM' is not a valid integer value"},
        {"12:00:00", "14/12/07", zero, localeWith("dd/MM/yyyy", '-'),
         "'14/12/07' is not a valid date"},
        {"12:00:00", "14/12/07", zero, localeWith("dd/MM/yyyy", '/', '.'),
         "'12:0:1' is not a valid time"},
        {"24:00:00", "14/12/07", zero, dmy, "'24:00:00' is not a valid time"},
        {"12:60:00", "14/12/07", zero, dmy, "'12:60:00' is not a valid time"},
        {"12:00:00", "31/02/07", zero, dmy, "'31/02/07' is not a valid date"},
        {"12:00:00", "29/02/07", zero, dmy, "'29/02/07' is not a valid date"},
        {"12:00:00", "14/13/07", zero, dmy, "'14/13/07' is not a valid date"},
        {"12:00:00", "00/12/07", zero, dmy, "'00/12/07' is not a valid date"},
        {"12:00:00", "14/12/-1", zero, dmy, "'14/12/-1' is not a valid date"},
        // the year as "dd/mm/yy" writes it, two digits, or it is not read at all
        {"10:00:00", "14/12/2007", zero, dmy, "'14/12/2007' is not a valid date"},
        {"10:00:00", "14/12/100", zero, dmy, "'14/12/100' is not a valid date"},
        {"10:00:00", "14/12/7", zero, dmy, "'14/12/7' is not a valid date"},
        {"10:00:00", "14/12/+7", zero, dmy, "'14/12/+7' is not a valid date"},
        // A line cut short: the missing fields are not filled by repeating the last one.
        {"2", "17/12/26", zero, dmy, "'2' is not a valid time"},
        {"20:3", "17/12/26", zero, dmy, "'20:3' is not a valid time"},
        {"12:30", "14/12/07", zero, dmy, "'12:30' is not a valid time"},
        {"20:", "17/12/26", zero, dmy, "'' is not a valid integer value"},
        {"20:35:10", "17/12", zero, dmy, "'17/12' is not a valid date"},
        {"20:35:10", "17", zero, dmy, "'17' is not a valid date"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.time, c.date, c.offset, c.locale), c.message)
            << c.time << " " << c.date;
}

} // namespace
