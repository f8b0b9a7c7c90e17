#pragma once
#include "platform/text/LocalTime.h"
#include "platform/text/LocaleSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A day of the Gregorian calendar (four-digit year) and a time of day, as the date and time
// conversions read them.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);          // 0 for a month outside 1..12
bool isRealDate(int year, int month, int day); // years 1..9999
// Hours 0..23, minutes and seconds 0..59.
bool isRealTime(std::int64_t hour, std::int64_t minute, std::int64_t second);

// Division rounded towards minus infinity, and the remainder that goes with it (0..b-1 for a
// positive b): the carries of clock arithmetic.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
std::int64_t floorMod(std::int64_t a, std::int64_t b);

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar, and back.
struct CivilDate {
    std::int64_t year = 0, month = 0, day = 0;
};
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate civilFromDays(std::int64_t days);

// Whether a date or time text split at `separator` has its field `index` (0-based): at least
// `index` separators, counted from the left without overlap. A text cut short ("20:3") lacks
// its last fields; the field splitter would give the whole rest for each of them.
bool hasField(std::string_view text, int index, std::string_view separator);

// A whole number with a leading zero below 10: "07", "12", "123".
std::string twoDigits(std::int64_t n);

// The order of the fields in dates written by the user's settings: the first of the letters
// d, m and y (either case) in the short date pattern decides; none of them means month first.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
DateOrder dateOrderOf(std::string_view shortDatePattern);

// Date conversion: three whole numbers (digits only, blanks allowed around them) separated by
// the locale's date separator, in the locale's order. A year of one or two digits lies in
// 2000..2099; a year of more digits is taken as written. The result must be a real date.
std::optional<CalendarDate> tryStrToDate(std::string_view text, const LocaleSettings& locale);
// As tryStrToDate; a text it cannot read throws ConvertError "'<text>' is not a valid date".
CalendarDate strToDate(std::string_view text, const LocaleSettings& locale);

// Time conversion: hours and minutes, optionally seconds, separated by the locale's time
// separator. Without a day-half marker the hours run 0..23; with one ("AM"/"PM" or the
// locale's own markers, before or after the time, any case) they run 0..12.
std::optional<TimeOfDay> tryStrToTime(std::string_view text, const LocaleSettings& locale);
// As tryStrToTime; a text it cannot read throws ConvertError "'<text>' is not a valid time".
TimeOfDay strToTime(std::string_view text, const LocaleSettings& locale);

// Date plus time of day, with 0 milliseconds.
LocalDateTime combineDateTime(const CalendarDate& date, const TimeOfDay& time);

// The date written with the pattern "dd/mm/yy": day, month and the last two digits of the
// year, two digits each, joined by the locale's date separator.
std::string formatDateDdMmYy(const LocalDateTime& t, const LocaleSettings& locale);

// The time of day as the locale writes its long time: hours (leading zero if the locale asks
// for one; 1..12 in the 12-hour form), two-digit minutes and seconds joined by the locale's
// time separator, and in the 12-hour form the day-half marker before or after, set off by a
// blank.
std::string longTimeText(const LocalDateTime& t, const LocaleSettings& locale);

} // namespace platform
