#pragma once
#include "platform/text/LocaleSettings.h"

#include <string>
#include <string_view>

namespace platform {

// The settings that a short date pattern and a long time pattern describe: the pattern itself,
// the separators that follow the first field of each, and the hour form and day-half marker of
// the time. Both systems write their patterns with the same field letters (d, M, y; h for 12
// hours, H for 24, m, s) and quote literal text in single quotes; they differ in the letters of
// the marker: `markerLetters` ("aA" in Qt's patterns, "t" in Windows' pictures). The day-half
// designators are left at their defaults: the caller knows them.
LocaleSettings settingsFromPatterns(const std::string& shortDate, const std::string& longTime,
                                    std::string_view markerLetters);

} // namespace platform
