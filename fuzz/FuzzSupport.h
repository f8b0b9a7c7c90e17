#pragma once
// Shared by the fuzz targets: a property check that stops the run with a message, and the
// regional settings the date and time code is tried under.
#include "platform/text/LocaleSettings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzsupport {

inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

inline platform::LocaleSettings locale(const char* pattern, char dateSep, char timeSep,
                                       bool twentyFour, bool markerBefore = false,
                                       const char* am = "AM", const char* pm = "PM") {
    platform::LocaleSettings l;
    l.shortDatePattern = pattern;
    l.dateSeparator = dateSep;
    l.timeSeparator = timeSep;
    l.twentyFourHour = twentyFour;
    l.hourLeadingZero = twentyFour;
    l.markerBeforeTime = markerBefore;
    l.amDesignator = am;
    l.pmDesignator = pm;
    return l;
}

// Day first, month first, year first, another separator, a pattern with no "/", markers
// before the time in another script.
inline const std::array<platform::LocaleSettings, 6>& locales() {
    static const std::array<platform::LocaleSettings, 6> all{
        locale("dd/MM/yyyy", '/', ':', true),
        locale("M/d/yyyy", '/', ':', false),
        locale("yyyy/MM/dd", '/', ':', true),
        locale("dd.MM.yyyy", '.', ':', true),
        locale("d MMM yyyy", '/', ':', true),
        locale("yyyy/M/d", '/', ':', false, true, "\xec\x98\xa4\xec\xa0\x84",
               "\xec\x98\xa4\xed\x9b\x84"),
    };
    return all;
}

inline bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        std::size_t n = c < 0x80             ? 0
                        : (c & 0xE0) == 0xC0 ? 1
                        : (c & 0xF0) == 0xE0 ? 2
                        : (c & 0xF8) == 0xF0 ? 3
                                             : 9;
        if (n == 9 || (n == 1 && c < 0xC2) || i + n >= s.size() + (n ? 0 : 1))
            return false;
        unsigned cp = n == 0 ? c : c & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char t = s[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (t & 0x3F);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

} // namespace fuzzsupport
