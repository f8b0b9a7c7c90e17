#pragma once
#include "platform/text/LocaleSettings.h"

#include <string>
#include <utility>

namespace testsupport {

// Regional settings with the given short date pattern and separators, the rest as default.
inline platform::LocaleSettings localeWith(std::string pattern, char dateSep = '/',
                                           char timeSep = ':') {
    platform::LocaleSettings l;
    l.shortDatePattern = std::move(pattern);
    l.dateSeparator = dateSep;
    l.timeSeparator = timeSep;
    return l;
}

} // namespace testsupport
