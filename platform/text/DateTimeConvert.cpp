/*
 * Converts between locale-formatted text and date or time values, and between calendar dates and
 * day counts. The reading functions run a Scanner once from left to right, stop at the first piece
 * that does not fit, then require the end of the text and check ranges, so a partly read text
 * never yields a value. The throwing variants only wrap the optional ones. The writing functions
 * format the fields they are given without checking them.
 */
#include "platform/text/DateTimeConvert.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Error.h"

#include <algorithm>
#include <vector>

namespace platform {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Built-in division truncates towards zero, so one is taken off when a remainder exists and
    // the signs differ: -1 / 7 gives 0, corrected to -1, and floorMod(-1, 7) then gives 6. b must
    // not be 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    return a - floorDiv(a, b) * b;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

bool isRealDate(int year, int month, int day) {
    // A month outside 1..12 needs no test of its own: daysInMonth gives 0, and no day is both at
    // least 1 and at most 0.
    return year >= 1 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

bool isRealTime(std::int64_t hour, std::int64_t minute, std::int64_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0, 31,
    // 61 and so on. The day is simply added, so day 0 gives the last day of the previous month.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days; 719468 is the distance from 1 March of year 0 to 1
    // January 1970.
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days so that division by 365 gives the year within the era. The last term
    // matters only on the era's final day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where
    // 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    CivilDate out;
    out.day = doy - (153 * mp + 2) / 5 + 1;
    out.month = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March-based year: January and February go back to the following calendar year.
    out.year = yoe + era * 400 + (out.month <= 2);
    return out;
}

bool hasField(std::string_view text, int index, std::string_view separator) {
    // An empty separator would be found again and again at the same place, making every index seem
    // present; such a text has field 0 only.
    if (separator.empty())
        return index <= 0;
    std::size_t at = 0;
    for (int found = 0; found < index; ++found) {
        at = text.find(separator, at);
        if (at == std::string_view::npos)
            return false;
        at += separator.size();
    }
    return true;
}

std::string twoDigits(std::int64_t n) {
    return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
}

DateOrder dateOrderOf(std::string_view pattern) {
    for (char c : pattern) {
        switch (ascii::toLower(c)) {
        case 'd':
            return DateOrder::DayMonthYear;
        case 'm':
            return DateOrder::MonthDayYear;
        case 'y':
            return DateOrder::YearMonthDay;
        default:
            break;
        }
    }
    return DateOrder::MonthDayYear;
}

namespace {

// A cursor over a text, with the few steps the two conversions are made of.
struct Scanner {
    std::string_view s;
    std::size_t i = 0;

    void skipBlanks() {
        // Only the space character counts as a blank; a tab makes the conversion fail.
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    bool atEnd() {
        skipBlanks();
        return i == s.size();
    }
    // Unsigned decimal number after optional blanks; `digits` receives how many it had.
    bool number(int& value, int& digits) {
        skipBlanks();
        value = 0;
        digits = 0;
        while (i < s.size() && ascii::isDigit(s[i])) {
            // Nine digits stay within a 32-bit int; a tenth fails before the multiplication could
            // overflow. Leading zeros count towards the nine.
            if (digits == 9) // more than any field can hold
                return false;
            value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        return digits > 0;
    }
    bool number(int& value) {
        int digits;
        return number(value, digits);
    }
    bool literal(char c) {
        skipBlanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // One of `words` (ASCII case ignored) after optional blanks; its index, or -1.
    int word(const std::vector<std::string>& words) {
        skipBlanks();
        int best = -1;
        std::size_t bestLength = 0;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k];
            // The longest match wins, and the earlier index on a tie, so a marker "A" cannot take
            // just the first letter of "AM". Empty words are passed over but keep their index.
            if (w.empty() || w.size() <= bestLength || s.size() - i < w.size())
                continue;
            if (ascii::equalsIgnoreCase(s.substr(i, w.size()), w)) {
                best = int(k);
                bestLength = w.size();
            }
        }
        if (best >= 0)
            i += bestLength;
        return best;
    }
};

} // namespace

std::optional<CalendarDate> tryStrToDate(std::string_view text, const LocaleSettings& locale) {
    Scanner sc{text};
    int n[3], digits[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && !sc.literal(locale.dateSeparator))
            return std::nullopt;
        if (!sc.number(n[k], digits[k]))
            return std::nullopt;
    }
    if (!sc.atEnd())
        return std::nullopt;

    // The digit count travels with the year because the value alone cannot tell "07" from "0007":
    // the first becomes 2007, the second stays year 7.
    int y, m, d, yearDigits;
    switch (dateOrderOf(locale.shortDatePattern)) {
    case DateOrder::DayMonthYear:
        d = n[0], m = n[1], y = n[2], yearDigits = digits[2];
        break;
    case DateOrder::MonthDayYear:
        m = n[0], d = n[1], y = n[2], yearDigits = digits[2];
        break;
    case DateOrder::YearMonthDay:
    default:
        y = n[0], m = n[1], d = n[2], yearDigits = digits[0];
        break;
    }
    // Short years belong to this century, whatever the clock says now: the clock being set
    // may be the very thing that is wrong.
    if (yearDigits <= 2)
        y += 2000;
    if (!isRealDate(y, m, d))
        return std::nullopt;
    return CalendarDate{y, m, d};
}

CalendarDate strToDate(std::string_view text, const LocaleSettings& locale) {
    if (auto d = tryStrToDate(text, locale))
        return *d;
    throw notValid(text, "date");
}

std::optional<TimeOfDay> tryStrToTime(std::string_view text, const LocaleSettings& locale) {
    // Indexes 0 and 2 say AM, 1 and 3 say PM.
    const std::vector<std::string> markers{locale.amDesignator, locale.pmDesignator, "AM", "PM"};
    Scanner sc{text};
    int marker = sc.word(markers);
    int h, m, s = 0;
    if (!sc.number(h) || !sc.literal(locale.timeSeparator) || !sc.number(m))
        return std::nullopt;
    // Without a second separator the seconds stay 0, but once it is there a number must follow:
    // "10:30:" is refused.
    if (sc.literal(locale.timeSeparator) && !sc.number(s))
        return std::nullopt;
    // The trailing marker is sought only if none stood in front, so "AM 10:30 PM" leaves text over
    // and fails at the end check.
    if (marker < 0)
        marker = sc.word(markers);
    if (!sc.atEnd())
        return std::nullopt;
    if (marker < 0) {
        if (!isRealTime(h, m, s))
            return std::nullopt;
    } else {
        // Hour 0 stands in here so that only minutes and seconds are checked; the 12-hour limit
        // follows.
        if (!isRealTime(0, m, s))
            return std::nullopt;
        if (h > 12)
            return std::nullopt;
        // 12 is the start of each half day: "12:05 AM" becomes 0:05, and "12:05 PM" goes through 0
        // back to 12:05.
        if (h == 12)
            h = 0;
        if (marker % 2 == 1)
            h += 12;
    }
    return TimeOfDay{h, m, s};
}

TimeOfDay strToTime(std::string_view text, const LocaleSettings& locale) {
    if (auto t = tryStrToTime(text, locale))
        return *t;
    throw notValid(text, "time");
}

LocalDateTime combineDateTime(const CalendarDate& d, const TimeOfDay& t) {
    return {d.year, d.month, d.day, t.hour, t.minute, t.second, 0};
}

std::string formatDateDdMmYy(const LocalDateTime& t, const LocaleSettings& locale) {
    // The remainder of a negative year is negative, so 100 is added and reduced again to stay
    // within 0..99.
    const int yy = ((t.year % 100) + 100) % 100;
    return twoDigits(t.day) + locale.dateSeparator + twoDigits(t.month) + locale.dateSeparator +
           twoDigits(yy);
}

std::string longTimeText(const LocalDateTime& t, const LocaleSettings& locale) {
    int hour = t.hour;
    if (!locale.twentyFourHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    std::string text = locale.hourLeadingZero ? twoDigits(hour) : std::to_string(hour);
    text += locale.timeSeparator + twoDigits(t.minute) + locale.timeSeparator + twoDigits(t.second);
    if (locale.twentyFourHour)
        return text;
    // The half of the day comes from the original t.hour, since the reduced hour no longer tells 1
    // from 13.
    const std::string& marker = t.hour < 12 ? locale.amDesignator : locale.pmDesignator;
    if (marker.empty())
        return text;
    return locale.markerBeforeTime ? marker + " " + text : text + " " + marker;
}

} // namespace platform
