// Regional settings as the user's Windows settings give them. Read afresh at every call: they
// are a few quick look-ups, and a change made in the control panel then counts at once.
#include "platform/windows/desktop/WindowsSystem.h"

#include "platform/text/LocalePatterns.h"
#include "platform/windows/os/WindowsText.h"

#include <windows.h>

namespace platform {

namespace {

std::string localeText(LCTYPE type) {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH * 4];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, int(std::size(buffer)));
    return n > 1 ? fromWide(std::wstring_view(buffer, std::size_t(n - 1))) : std::string();
}

} // namespace

LocaleSettings WindowsSystem::locale() {
    // Windows' pictures write the day-half marker as "t" or "tt".
    LocaleSettings s =
        settingsFromPatterns(localeText(LOCALE_SSHORTDATE), localeText(LOCALE_STIMEFORMAT), "t");
    // A locale that never writes a marker may have none; the defaults then stand.
    if (const std::string am = localeText(LOCALE_S1159); !am.empty())
        s.amDesignator = am;
    if (const std::string pm = localeText(LOCALE_S2359); !pm.empty())
        s.pmDesignator = pm;
    return s;
}

} // namespace platform
