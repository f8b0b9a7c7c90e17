#pragma once
#include "platform/text/LocaleSettings.h"

class QLocale;

namespace platform {

// The settings that date and time texts depend on, as `locale` formats them: its short date
// pattern, the separators that its short date and long time formats put after their first
// field, and the hour form and day-half markers of its long time format (the zone dropped).
LocaleSettings localeSettingsOf(const QLocale& locale);

} // namespace platform
