#include "sync/ClockAdjust.h"

#include "components/NatTextHandler1.h"
#include "platform/text/AsciiText.h"
#include "platform/text/Convert.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"

#include <cstdint>

namespace clocksync {

namespace {

using i64 = std::int64_t;
using platform::floorDiv;
using platform::floorMod;
using platform::twoDigits;

// The year as the date text carries it: two digits within the century that two-digit years
// stand for, all its digits outside it.
std::string yearText(i64 year) {
    if (year >= 2000 && year <= 2099)
        return twoDigits(year - 2000);
    return std::to_string(year);
}

} // namespace

bool isTwoDigitYear(std::string_view yearField) {
    return yearField.size() == 2 && platform::ascii::isDigit(yearField[0]) &&
           platform::ascii::isDigit(yearField[1]);
}

std::string dateTimeField(NatTextHandler& nth, const std::string& text, int index,
                          const char* separator, std::string_view what) {
    if (!platform::hasField(text, index, separator))
        throw platform::notValid(text, what);
    return nth.ExtractField(text, index, separator, true);
}

i64 offsetSeconds(const OffsetTexts& offset) {
    using platform::strToInt;
    return strToInt(offset.hours) * 3600 + strToInt(offset.minutes) * 60 + strToInt(offset.seconds);
}

Adjusted adjustClock(NatTextHandler& nth, const std::string& timeText, const std::string& dateText,
                     const OffsetTexts& offset, const platform::LocaleSettings& locale) {
    auto timeField = [&](int index) { return dateTimeField(nth, timeText, index, ":", "time"); };
    auto dateField = [&](int index) { return dateTimeField(nth, dateText, index, "/", "date"); };
    using platform::strToInt;

    // Read in the order the sums are written: a field, then the offset it takes.
    const i64 refHour = strToInt(timeField(0));
    const i64 offHour = strToInt(offset.hours);
    const i64 refMinute = strToInt(timeField(1));
    const i64 offMinute = strToInt(offset.minutes);
    const i64 refSecond = strToInt(timeField(2));
    const i64 offSecond = strToInt(offset.seconds);
    const i64 refDay = strToInt(dateField(0));
    const i64 refMonth = strToInt(dateField(1));
    const std::string yearField = dateField(2);
    const i64 refYear = 2000 + strToInt(yearField);

    // Nonsense from the source must not be carried into the clock.
    if (!platform::isRealTime(refHour, refMinute, refSecond))
        throw platform::notValid(timeText, "time");
    if (!isTwoDigitYear(yearField) ||
        !platform::isRealDate(int(refYear), int(refMonth), int(refDay)))
        throw platform::notValid(dateText, "date");

    // Carry lowest unit first, by floor division.
    i64 second = refSecond + offSecond + 1;
    i64 minute = refMinute + offMinute + floorDiv(second, 60);
    second = floorMod(second, 60);
    i64 hour = refHour + offHour + floorDiv(minute, 60);
    minute = floorMod(minute, 60);
    const i64 dayShift = floorDiv(hour, 24);
    hour = floorMod(hour, 24);

    const platform::CivilDate shifted =
        platform::civilFromDays(platform::daysFromCivil(refYear, refMonth, refDay) + dayShift);
    const i64 year = shifted.year, month = shifted.month, day = shifted.day;

    Adjusted out;
    out.timeText =
        std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);

    // The date in the order of the user's pattern: the first letter of each piece at "/"
    // picks the field. A pattern without "/" gives the whole pattern as every piece.
    const std::string pattern = platform::ascii::toLower(locale.shortDatePattern);
    const std::string dayText = twoDigits(day), monthText = twoDigits(month),
                      yText = yearText(year);
    for (int piece = 0; piece < 3; ++piece) {
        // The pattern keeps the splitter's own rule: no "/" gives the whole pattern each time.
        const std::string p = nth.ExtractField(pattern, piece, "/", true);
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

    const platform::CalendarDate date = platform::strToDate(out.dateText, locale);
    const platform::TimeOfDay time = platform::strToTime(out.timeText, locale);
    out.time = platform::combineDateTime(date, time);
    return out;
}

} // namespace clocksync
