/*
 * Checks the conversions between text and dates or times under given locale settings, then the
 * calendar arithmetic on day numbers and clock fields. The tests of accepted texts compare the
 * parsed value, while the tests of refused texts run the parser through a helper that turns the
 * exception into its message. Formatting is checked separately with fixed date-times, and the
 * calendar functions are called without any locale.
 */
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"

#include "tests/support/TestLocales.h"

#include <gtest/gtest.h>

#include <tuple>

using platform::CalendarDate;
using platform::LocaleSettings;
using platform::TimeOfDay;

namespace {

using testsupport::localeWith;

// Runs f and hands back the message of the ConvertError it throws. A normal return gives "(no
// error)", so a text accepted by mistake shows up as a failed comparison. Exceptions of other
// types pass through to the test framework.
template <class F> std::string messageOf(F f) {
    try {
        f();
    } catch (const platform::ConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

// One row for both date tests; the refusal test leaves expected empty because it compares only the
// message.
struct DateCase {
    const char* text;
    const char* pattern;
    char separator;
    CalendarDate expected;
};

TEST(StrToDate, ReadsDatesInTheLocalesOrder) {
    // The pattern decides the order of the fields, not their width: "5/3/07" is read under
    // dd/MM/yyyy, and "07/03/05" under yyyy/MM/dd is 5 March 2007. A two-digit year has 2000
    // added, so 99 becomes 2099.
    const DateCase cases[] = {
        {"14/12/07", "dd/MM/yyyy", '/', {2007, 12, 14}},
        {"5/3/07", "dd/MM/yyyy", '/', {2007, 3, 5}},
        {" 05 / 03 / 07 ", "dd/MM/yyyy", '/', {2007, 3, 5}},
        {"01/01/99", "dd/MM/yyyy", '/', {2099, 1, 1}}, // two digits: never the 1900s
        {"01/01/00", "dd/MM/yyyy", '/', {2000, 1, 1}},
        {"31/12/1999", "dd/MM/yyyy", '/', {1999, 12, 31}}, // more digits: as written
        {"01/01/2100", "dd/MM/yyyy", '/', {2100, 1, 1}},
        {"29/02/08", "dd/MM/yyyy", '/', {2008, 2, 29}},
        {"29/02/2000", "dd/MM/yyyy", '/', {2000, 2, 29}},
        {"12/14/10", "M/d/yyyy", '/', {2010, 12, 14}},
        {"07/03/05", "yyyy/MM/dd", '/', {2007, 3, 5}},
        {"2007/03/05", "YYYY/MM/DD", '/', {2007, 3, 5}},
        {"05.03.07", "dd.MM.yyyy", '.', {2007, 3, 5}},
        {"12/14/10", "", '/', {2010, 12, 14}}, // no field letter: month first
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::strToDate(c.text, localeWith(c.pattern, c.separator)), c.expected)
            << c.text << " with " << c.pattern;
}

TEST(StrToDate, RefusesTextsThatAreNoRealDate) {
    // The fields are not swapped to rescue a date: "14/12/07" fails under M/d/yyyy because there
    // is no month 14. The separator must be the locale's own, a missing or extra field is refused,
    // and 29/02/1900 fails because 1900 was not a leap year.
    const DateCase cases[] = {
        {"29/02/07", "dd/MM/yyyy", '/', {}},   {"30/02/08", "dd/MM/yyyy", '/', {}},
        {"29/02/1900", "dd/MM/yyyy", '/', {}}, {"31/04/07", "dd/MM/yyyy", '/', {}},
        {"00/01/07", "dd/MM/yyyy", '/', {}},   {"14/13/07", "dd/MM/yyyy", '/', {}},
        {"14/12/07", "M/d/yyyy", '/', {}},     {"14/12", "dd/MM/yyyy", '/', {}},
        {"14/12/07/1", "dd/MM/yyyy", '/', {}}, {"14-12-07", "dd/MM/yyyy", '/', {}},
        {"14/12/07x", "dd/MM/yyyy", '/', {}},  {"+1/2/07", "dd/MM/yyyy", '/', {}},
        {"05/05/05", "dd.MM.yyyy", '.', {}},   {"1/1/0000", "dd/MM/yyyy", '/', {}},
        {"", "dd/MM/yyyy", '/', {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            messageOf([&] { platform::strToDate(c.text, localeWith(c.pattern, c.separator)); }),
            "'" + std::string(c.text) + "' is not a valid date");
}

struct TimeCase {
    const char* text;
    TimeOfDay expected;
};

TEST(StrToTime, ReadsTwentyFourHourAndMarkedTimes) {
    // The locale's markers are set to dotted forms, yet the rows also use plain AM and PM, so both
    // kinds must be recognised, before or after the time. With a marker, 9 PM is hour 21, 12 AM is
    // hour 0 and 12 PM stays 12. Seconds may be left out and count as 0.
    LocaleSettings l = localeWith("dd/MM/yyyy");
    l.amDesignator = "a.m.";
    l.pmDesignator = "p.m.";
    const TimeCase cases[] = {
        {"15:22:10", {15, 22, 10}}, {"9:05:03", {9, 5, 3}},       {"0:0:0", {0, 0, 0}},
        {"23:59:59", {23, 59, 59}}, {" 12 : 30 ", {12, 30, 0}},   {"9:05:03 PM", {21, 5, 3}},
        {"9:05:03pm", {21, 5, 3}},  {"12:00:00 AM", {0, 0, 0}},   {"12:00:00 PM", {12, 0, 0}},
        {"PM 1:02:03", {13, 2, 3}}, {"1:02:03 p.m.", {13, 2, 3}}, {"a.m. 11:00:00", {11, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::strToTime(c.text, l), c.expected) << c.text;
    EXPECT_EQ(platform::strToTime("15.22.10", localeWith("dd.MM.yyyy", '.', '.')),
              (TimeOfDay{15, 22, 10}));
}

TEST(StrToTime, RefusesTextsThatAreNoTimeOfDay) {
    // A marker limits the hour to the 12-hour range, so "13:00:00 PM" is refused. An hour alone is
    // not enough, and a trailing separator does not stand for zero seconds.
    const LocaleSettings l = localeWith("dd/MM/yyyy");
    for (const char* text :
         {"24:00:00", "12:60:00", "12:00:60", "13:00:00 PM", "15", "", "15:22:10:00", "15:22:10 XM",
          "-1:00:00", "1:2:3 PM PM", "15.22.10", "AM", "15:22:"})
        EXPECT_EQ(messageOf([&] { platform::strToTime(text, l); }),
                  "'" + std::string(text) + "' is not a valid time");
    // A colon is not accepted as a fallback when the locale separates times with a dot.
    EXPECT_EQ(
        messageOf([] { platform::strToTime("15:22:10", localeWith("dd.MM.yyyy", '.', '.')); }),
        "'15:22:10' is not a valid time");
}

TEST(FormatDateDdMmYy, TwoDigitsAFieldWithTheLocalesSeparator) {
    // Only the separator comes from the locale: d.M.yyyy still gives padded fields in day, month,
    // year order. The century is lost, so 2100 prints as "00", which strToDate would read back as
    // 2000.
    EXPECT_EQ(platform::formatDateDdMmYy({2007, 12, 14, 15, 0, 0, 0}, localeWith("dd/MM/yyyy")),
              "14/12/07");
    EXPECT_EQ(platform::formatDateDdMmYy({2010, 3, 5, 0, 0, 0, 0}, localeWith("d.M.yyyy", '.')),
              "05.03.10");
    EXPECT_EQ(platform::formatDateDdMmYy({2100, 1, 1, 0, 0, 0, 0}, localeWith("dd/MM/yyyy")),
              "01/01/00");
}

TEST(LongTimeText, FollowsLeadingZeroSeparatorAndDayHalf) {
    struct Case {
        bool twentyFour, leadingZero, markerBefore;
        char separator;
        platform::LocalDateTime t;
        const char* expected;
    };
    // The leading-zero setting touches the hour alone; minutes and seconds keep two digits, as in
    // "9:05:03". In 12-hour form 21 becomes 9 PM, while hours 0 and 12 both print as 12 and differ
    // only in the marker.
    const Case cases[] = {
        {true, true, false, ':', {2007, 1, 1, 9, 5, 3, 0}, "09:05:03"},
        {true, false, false, ':', {2007, 1, 1, 9, 5, 3, 0}, "9:05:03"},
        {true, true, false, '.', {2007, 1, 1, 23, 0, 0, 0}, "23.00.00"},
        {false, false, false, ':', {2007, 1, 1, 21, 5, 3, 0}, "9:05:03 PM"},
        {false, false, true, ':', {2007, 1, 1, 21, 5, 3, 0}, "PM 9:05:03"},
        {false, true, false, ':', {2007, 1, 1, 13, 0, 0, 0}, "01:00:00 PM"},
        {false, false, false, ':', {2007, 1, 1, 0, 0, 0, 0}, "12:00:00 AM"},
        {false, false, false, ':', {2007, 1, 1, 12, 0, 0, 0}, "12:00:00 PM"},
    };
    for (const auto& c : cases) {
        LocaleSettings l = localeWith("dd/MM/yyyy", '/', c.separator);
        l.twentyFourHour = c.twentyFour;
        l.hourLeadingZero = c.leadingZero;
        l.markerBeforeTime = c.markerBefore;
        EXPECT_EQ(platform::longTimeText(c.t, l), c.expected);
    }
}

} // namespace

namespace {

// Day numbers count from 1 January 1970 in both directions and across the leap-year rules.
TEST(CalendarDays, CountFromTheEpochAndBack) {
    // 2100 is no leap year, so 1 March is 59 days after 1 January (day 47482), giving 47541; a
    // wrongly counted leap day would give 47542.
    const struct {
        const char* name;
        std::int64_t year, month, day, days;
    } rows[] = {
        {"the epoch", 1970, 1, 1, 0},
        {"the day before it", 1969, 12, 31, -1},
        {"a leap day of a year divisible by 400", 2000, 2, 29, 11016},
        {"the day after a non-leap February of a century", 2100, 3, 1, 47541},
        {"the last two-digit year's end", 2099, 12, 31, 47481},
        {"year 1", 1, 1, 1, -719162},
    };
    // Each row is converted both ways, so the two functions must be exact inverses on these dates,
    // including those before 1970.
    for (const auto& row : rows) {
        EXPECT_EQ(platform::daysFromCivil(row.year, row.month, row.day), row.days) << row.name;
        const platform::CivilDate back = platform::civilFromDays(row.days);
        EXPECT_EQ(back.year, row.year) << row.name;
        EXPECT_EQ(back.month, row.month) << row.name;
        EXPECT_EQ(back.day, row.day) << row.name;
    }
}

TEST(CalendarChecks, RealTimesAndCarries) {
    EXPECT_TRUE(platform::isRealTime(0, 0, 0));
    EXPECT_TRUE(platform::isRealTime(23, 59, 59));
    for (const auto& [h, m, s] : {std::tuple{24, 0, 0}, {0, 60, 0}, {0, 0, 60}, {-1, 0, 0}})
        EXPECT_FALSE(platform::isRealTime(h, m, s)) << h << ":" << m << ":" << s;
    // Division rounds down, not towards zero as the built-in operators do: -1 splits into -1 * 60
    // + 59, which keeps the remainder within 0 to 59 for negative input.
    EXPECT_EQ(platform::floorDiv(-1, 60), -1);
    EXPECT_EQ(platform::floorMod(-1, 60), 59);
    EXPECT_EQ(platform::floorDiv(119, 60), 1);
    EXPECT_EQ(platform::twoDigits(7), "07");
    // The function pads short numbers but does not cut long ones.
    EXPECT_EQ(platform::twoDigits(2100), "2100");
}

} // namespace
