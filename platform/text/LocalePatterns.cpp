#include "platform/text/LocalePatterns.h"

#include "platform/text/AsciiText.h"

namespace platform {

namespace {

// The pattern with its quoted literal text blanked out, so that letters inside quotes are not
// taken for fields.
std::string withoutQuoted(const std::string& pattern) {
    std::string out;
    bool inQuote = false;
    for (char c : pattern) {
        if (c == '\'') {
            inQuote = !inQuote;
            out += ' ';
        } else {
            out += inQuote ? ' ' : c;
        }
    }
    return out;
}

// The separator that follows the first field of a pattern: the first ASCII punctuation
// character between that field and the next one. Blanks and non-ASCII text (an hour sign
// written in a script, a direction mark) are passed over; `fallback` when there is none.
char separatorAfterFirstField(const std::string& pattern, const std::string& fieldLetters,
                              char fallback) {
    const std::string p = withoutQuoted(pattern);
    std::size_t i = p.find_first_of(fieldLetters);
    if (i == std::string::npos)
        return fallback;
    const char first = p[i];
    while (i < p.size() && p[i] == first)
        ++i;
    for (; i < p.size(); ++i) {
        const char c = p[i];
        if (ascii::isAlnum(c))
            break;
        if (c > ' ' && c < 0x7f)
            return c;
    }
    return fallback;
}

} // namespace

LocaleSettings settingsFromPatterns(const std::string& shortDate, const std::string& longTime,
                                    std::string_view markerLetters) {
    LocaleSettings s;
    s.shortDatePattern = shortDate;
    // A short date with no separator after its first field ("d MMM yyyy", "y年M月d日") has
    // none of its own: never take "/" for it, or the same field written three times
    // ("05/05/05") would read as a real date.
    s.dateSeparator = separatorAfterFirstField(shortDate, "dMy", ' ');

    // The long time format may carry the time zone; only hours, minutes, seconds and the
    // day-half marker matter here.
    const std::string time = withoutQuoted(longTime);
    s.timeSeparator = separatorAfterFirstField(time, "hHms", ':');
    const std::size_t hourAt = time.find_first_of("hH");
    const std::size_t markerAt = time.find_first_of(markerLetters);
    s.twentyFourHour =
        hourAt == std::string::npos || time[hourAt] == 'H' || markerAt == std::string::npos;
    s.hourLeadingZero =
        hourAt != std::string::npos && hourAt + 1 < time.size() && time[hourAt + 1] == time[hourAt];
    s.markerBeforeTime =
        markerAt != std::string::npos && hourAt != std::string::npos && markerAt < hourAt;
    return s;
}

} // namespace platform
