#include "platform/text/DateTimeConvert.h"
#include "platform/windows/desktop/WindowsSystem.h"
#include "platform/windows/os/WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The settings read from Windows must read back what Windows itself writes with them, and
// write the long time as Windows does.
TEST(WindowsLocale, ReadsBackWhatWindowsWrites) {
    platform::WindowsSystem system;
    const platform::LocaleSettings locale = system.locale();
    ASSERT_FALSE(locale.shortDatePattern.empty());
    // An evening time, so that a 12-hour form shows its marker, and a one-digit hour.
    const SYSTEMTIME when{2026, 12, 4, 17, 21, 5, 9, 0};
    wchar_t buffer[128];
    ASSERT_GT(GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, buffer, 128,
                              nullptr),
              0);
    const std::string date = platform::fromWide(buffer);
    ASSERT_GT(GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &when, nullptr, buffer, 128), 0);
    const std::string time = platform::fromWide(buffer);
    SCOPED_TRACE("Windows writes " + date + " " + time + " with " + locale.shortDatePattern);

    EXPECT_EQ(platform::tryStrToDate(date, locale), (platform::CalendarDate{2026, 12, 17}));
    EXPECT_EQ(platform::tryStrToTime(time, locale), (platform::TimeOfDay{21, 5, 9}));
    EXPECT_EQ(platform::longTimeText({2026, 12, 17, 21, 5, 9, 0}, locale), time);
    const SYSTEMTIME morning{2026, 12, 4, 17, 9, 5, 9, 0};
    ASSERT_GT(GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &morning, nullptr, buffer, 128), 0);
    EXPECT_EQ(platform::longTimeText({2026, 12, 17, 9, 5, 9, 0}, locale),
              platform::fromWide(buffer));
}

} // namespace
