#include "sync/ClockAdjust.h"

#include "components/NatTextHandler1.h"
#include "platform/text/AsciiText.h"
#include "platform/text/Convert.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"

#include <cstdint>

namespace clockadjust {

namespace {

using i64 = std::int64_t;

i64 floorDiv(i64 a, i64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
i64 floorMod(i64 a, i64 b) {
    return a - floorDiv(a, b) * b;
}

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
i64 daysFromCivil(i64 y, i64 m, i64 d) {
    y -= m <= 2;
    const i64 era = floorDiv(y, 400);
    const i64 yoe = y - era * 400;
    const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(i64 z, i64& y, i64& m, i64& d) {
    z += 719468;
    const i64 era = floorDiv(z, 146097);
    const i64 doe = z - era * 146097;
    const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const i64 mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

std::string twoDigitText(i64 n) {
    return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
}

// The year as the date text carries it: two digits within the century that two-digit years
// stand for, all its digits outside it.
std::string yearText(i64 year) {
    if (year >= 2000 && year <= 2099)
        return twoDigitText(year - 2000);
    return std::to_string(year);
}

[[noreturn]] void notValid(const std::string& text, const char* what) {
    throw platform::ConvertError("'" + text + "' is not a valid " + what);
}

} // namespace

bool isTwoDigitYear(std::string_view yearField) {
    return yearField.size() == 2 && platform::ascii::isDigit(yearField[0]) &&
           platform::ascii::isDigit(yearField[1]);
}

Adjusted adjustClock(NatTextHandler& nth, const std::string& timeText, const std::string& dateText,
                     const OffsetTexts& offset, const platform::LocaleSettings& locale) {
    auto field = [&nth](const std::string& text, int index, const char* separator) {
        return nth.ExtractField(text, index, separator, true);
    };
    using platform::StrToInt;

    // Read in the order the sums are written: a field, then the offset it takes.
    const i64 refHour = StrToInt(field(timeText, 0, ":"));
    const i64 offHour = StrToInt(offset.hours);
    const i64 refMinute = StrToInt(field(timeText, 1, ":"));
    const i64 offMinute = StrToInt(offset.minutes);
    const i64 refSecond = StrToInt(field(timeText, 2, ":"));
    const i64 offSecond = StrToInt(offset.seconds);
    const i64 refDay = StrToInt(field(dateText, 0, "/"));
    const i64 refMonth = StrToInt(field(dateText, 1, "/"));
    const std::string yearField = field(dateText, 2, "/");
    const i64 refYear = 2000 + StrToInt(yearField);

    // Nonsense from the source must not be carried into the clock.
    if (refHour < 0 || refHour > 23 || refMinute < 0 || refMinute > 59 || refSecond < 0 ||
        refSecond > 59)
        notValid(timeText, "time");
    if (!isTwoDigitYear(yearField) || refMonth < 1 || refMonth > 12 || refDay < 1 ||
        refDay > platform::daysInMonth(int(refYear), int(refMonth)))
        notValid(dateText, "date");

    // Carry lowest unit first, by floor division.
    i64 second = refSecond + offSecond + 1;
    i64 minute = refMinute + offMinute + floorDiv(second, 60);
    second = floorMod(second, 60);
    i64 hour = refHour + offHour + floorDiv(minute, 60);
    minute = floorMod(minute, 60);
    const i64 dayShift = floorDiv(hour, 24);
    hour = floorMod(hour, 24);

    i64 year, month, day;
    civilFromDays(daysFromCivil(refYear, refMonth, refDay) + dayShift, year, month, day);

    Adjusted out;
    out.timeText =
        std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);

    // The date in the order of the user's pattern: the first letter of each piece at "/"
    // picks the field. A pattern without "/" gives the whole pattern as every piece.
    const std::string pattern = platform::ascii::toLower(locale.shortDatePattern);
    const std::string dayText = twoDigitText(day), monthText = twoDigitText(month),
                      yText = yearText(year);
    for (int piece = 0; piece < 3; ++piece) {
        const std::string p = field(pattern, piece, "/");
        const std::string* chosen = nullptr;
        if (!p.empty() && p[0] == 'd')
            chosen = &dayText;
        else if (!p.empty() && p[0] == 'm')
            chosen = &monthText;
        else if (!p.empty() && p[0] == 'y')
            chosen = &yText;
        if (!chosen)
            continue;
        out.dateText += *chosen;
        if (piece < 2)
            out.dateText += "/";
    }

    const platform::CalendarDate date = platform::StrToDate(out.dateText, locale);
    const platform::TimeOfDay time = platform::StrToTime(out.timeText, locale);
    out.time = platform::combineDateTime(date, time);
    return out;
}

} // namespace clockadjust
