// The reference date and time fields, from the page's two texts to the time the clock is set
// to: a time is used only with all its fields, each read where it stands. The input is the
// time text and the date text on two lines; the first byte picks the regional settings.
#include "FuzzSupport.h"
#include "components/NatTextHandler1.h"
#include "platform/text/Convert.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"
#include "sync/ClockAdjust.h"

#include <array>
#include <optional>

using fuzzsupport::check;

namespace {

// The three fields of a text at a one-character separator, each up to the next separator;
// none when the text has fewer than two separators or a field is not a whole number.
std::optional<std::array<std::int64_t, 3>> threeFields(std::string_view text, char separator) {
    std::array<std::int64_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t end = text.find(separator);
        if (i < 2 && end == std::string_view::npos)
            return std::nullopt;
        const auto n = platform::tryStrToInt(text.substr(0, end));
        if (!n)
            return std::nullopt;
        out[i] = *n;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const auto& locale = fuzzsupport::locales()[data[0] % fuzzsupport::locales().size()];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = input.find('\n');
    const std::string timeText(input.substr(0, cut));
    const std::string dateText(cut == std::string_view::npos ? "" : input.substr(cut + 1));

    NatTextHandler nth;
    platform::LocalDateTime set;
    try {
        set = clocksync::adjustClock(nth, timeText, dateText, {"0", "0", "0"}, locale).time;
    } catch (const platform::ConvertError&) {
        return 0;
    }
    const auto time = threeFields(timeText, ':');
    const auto date = threeFields(dateText, '/');
    check(time && date, "a time or date without all its fields is never used");

    // The clock gets the fields read where they stand, plus one second.
    const std::int64_t seconds = (*time)[0] * 3600 + (*time)[1] * 60 + (*time)[2] + 1;
    const platform::CivilDate day =
        platform::civilFromDays(platform::daysFromCivil(2000 + (*date)[2], (*date)[1], (*date)[0]) +
                                platform::floorDiv(seconds, 86400));
    const std::int64_t of = platform::floorMod(seconds, 86400);
    // A short date pattern without "/" rebuilds the date from its first piece alone, as the
    // design has it: only the other patterns give the date the fields give.
    if (locale.shortDatePattern.find('/') != std::string::npos)
        check(set.year == day.year && set.month == day.month && set.day == day.day,
              "the clock gets the date the fields give");
    check(set.hour == of / 3600 && set.minute == of / 60 % 60 && set.second == of % 60,
          "the clock gets the time the fields give");
    return 0;
}
