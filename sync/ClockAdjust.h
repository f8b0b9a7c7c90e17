#pragma once
#include "platform/text/LocalTime.h"
#include "platform/text/LocaleSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

class NatTextHandler;

namespace clocksync {

// The year field of a date text is written with exactly two digits ("dd/mm/yy"): "07" is
// 2007. Read any other way ("100", "1969", "7", "+7"), a year would be shown one way and set
// another.
bool isTwoDigitYear(std::string_view yearField);

// Field `index` of a date or time text, split by `nth.ExtractField`. A field that is not there
// (a text cut short: "20:3", "2") is an error, "'<text>' is not a valid <what>", never the whole
// rest of the text again: a cut line would otherwise set the clock to a repeated field.
std::string dateTimeField(NatTextHandler& nth, const std::string& text, int index,
                          const char* separator, std::string_view what);

// The user's offset as the three option fields show it: whole numbers of hours, minutes and
// seconds, still as text.
struct OffsetTexts {
    std::string hours;
    std::string minutes;
    std::string seconds;
};

struct Adjusted {
    std::string timeText;         // "h:m:s", plain numbers: "0:5:9"
    std::string dateText;         // two digits a field, in the order of the short date pattern
    platform::LocalDateTime time; // what the clock is to be set to; milliseconds 0
};

// Reference time text ("h:m:s") and date text ("d/m/yy", day first) plus the offset and one
// second, carried through to the year with real calendar arithmetic; the date rewritten in the
// order of the locale's short date pattern and both texts read back by the locale's date and
// time conversions. Every split goes through `nth.ExtractField`; a reference field that is not
// there fails the conversion (see dateTimeField).
//
// The reference fields must all be there and form a real date and time of day, its year of two
// digits, read as 2000 + yy; a result outside 2000..2099 is written with its four digits, so that
// the date conversion still reads the true year (31/12/99 plus a second gives 01/01/2100, 01/01/00
// less an hour gives 31/12/1999).
//
// Throws platform::ConvertError with the conversion's message when a field or offset is not a
// whole number, the reference date or time is not real, the year field has not exactly two
// digits, or the rebuilt texts do not convert
// under the locale (another date or time separator, a pattern whose pieces do not select day,
// month and year).
// The offset in seconds; throws platform::ConvertError when a field is not a whole number.
std::int64_t offsetSeconds(const OffsetTexts& offset);

Adjusted adjustClock(NatTextHandler& nth, const std::string& timeText, const std::string& dateText,
                     const OffsetTexts& offset, const platform::LocaleSettings& locale);

} // namespace clocksync
