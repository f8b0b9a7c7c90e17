// The whole-number, date and time conversions under several regional settings.
#include "FuzzSupport.h"
#include "platform/text/Convert.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"

using fuzzsupport::check;

namespace {

// Tells whether `f` threw ConvertError, checking on the way that the message quotes `text`. An
// exception of another type is not caught and ends the run.
template <class F> bool throwsConvertError(F f, std::string_view text) {
    try {
        f();
    } catch (const platform::ConvertError& e) {
        // The message is a C string: a NUL in the text ends it there.
        const std::string full = "'" + std::string(text) + "' is not a valid";
        // For the text 1, NUL, 2 the NUL is at index 2 of `full`, so only '1 is expected; without
        // a NUL, find gives npos and the whole prefix is compared.
        check(std::string_view(e.what()).starts_with(full.substr(0, full.find('\0'))),
              "the message quotes the text");
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The modulo keeps every byte in range: with six settings, 7 picks index 1.
    const auto& locale = fuzzsupport::locales()[data[0] % fuzzsupport::locales().size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto n = platform::tryStrToInt(text);
    // Comparing with `!n` catches both disagreements: a throw where the try form gives a value,
    // and no throw where it gives none.
    check(throwsConvertError([&] { platform::strToInt(text); }, text) == !n,
          "strToInt throws exactly when the text does not convert");
    if (n)
        check(platform::tryStrToInt(std::to_string(*n)) == n, "a number reads back");

    const auto d = platform::tryStrToDate(text, locale);
    check(throwsConvertError([&] { platform::strToDate(text, locale); }, text) == !d,
          "strToDate throws exactly when the text does not convert");
    if (d)
        check(platform::isRealDate(d->year, d->month, d->day), "a date read is a real date");

    const auto t = platform::tryStrToTime(text, locale);
    check(throwsConvertError([&] { platform::strToTime(text, locale); }, text) == !t,
          "strToTime throws exactly when the text does not convert");
    if (t) {
        check(t->hour >= 0 && t->hour < 24 && t->minute >= 0 && t->minute < 60 && t->second >= 0 &&
                  t->second < 60,
              "a time read is a time of day");
        const platform::LocalDateTime back{2000, 1, 1, t->hour, t->minute, t->second, 0};
        // `t` is an optional holding a value here, so written text that fails to read back breaks
        // the property as well as a different time does.
        check(platform::tryStrToTime(platform::longTimeText(back, locale), locale) == t,
              "a time written by the locale reads back");
    }
    return 0;
}
