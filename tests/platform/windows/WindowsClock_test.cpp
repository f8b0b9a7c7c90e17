#include "platform/os/SystemClock.h"
#include "platform/windows/desktop/WindowsSystem.h"
#include "platform/windows/os/WindowsClock.h"
#include "platform/windows/os/WindowsText.h"
#include "tests/platform/windows/WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>

namespace {

using platform::LocalDateTime;

TEST(WindowsClock, ARefusalGivesWindowsReasonAndWhatWouldHelp) {
    struct Case {
        const char* name;
        unsigned long code;
        bool helps; // the refusal is about the right to set the clock
    } cases[] = {
        {"privilege not held", ERROR_PRIVILEGE_NOT_HELD, true},
        {"access denied", ERROR_ACCESS_DENIED, true},
        {"privilege not assigned", ERROR_NOT_ALL_ASSIGNED, true},
        {"a time outside the calendar", ERROR_INVALID_PARAMETER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = platform::clockRefusal(c.code, "Windows' words");
        EXPECT_EQ(reason.rfind("Windows' words", 0), 0u) << reason;
        EXPECT_EQ(reason.find("administrator") != std::string::npos, c.helps) << reason;
        EXPECT_EQ(reason.find("\"Change the system time\"") != std::string::npos, c.helps)
            << reason;
    }
}

TEST(WindowsClock, ErrorTextIsOneLineWithoutItsPeriod) {
    for (unsigned long code : {ERROR_PRIVILEGE_NOT_HELD, ERROR_ACCESS_DENIED}) {
        const std::string text = platform::systemErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    EXPECT_EQ(platform::systemErrorText(0x2FFFFFFFu), "error 805306367") << "no words for it";
}

LocalDateTime shifted(const LocalDateTime& t, long long seconds) {
    SYSTEMTIME st{WORD(t.year),   WORD(t.month),      0, WORD(t.day), WORD(t.hour), WORD(t.minute),
                  WORD(t.second), WORD(t.millisecond)};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    ULARGE_INTEGER ticks{};
    ticks.LowPart = ft.dwLowDateTime;
    ticks.HighPart = ft.dwHighDateTime;
    ticks.QuadPart += seconds * 10000000LL;
    ft.dwLowDateTime = ticks.LowPart;
    ft.dwHighDateTime = ticks.HighPart;
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// Only a step that Wine refuses (an unprivileged user cannot set the host's clock) or the time
// it already is may be asked for; as root Wine would really step this machine's clock, and on
// Windows an account with the right would too.
class RealClock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::underWine())
            GTEST_SKIP() << "on Windows itself this would set the clock";
        if (testsupport::asRoot())
            GTEST_SKIP() << "as root Wine would set this machine's clock";
    }
    platform::WindowsSystem system;
};

TEST_F(RealClock, AnHoursStepIsRefusedWithTheReasonWindowsGives) {
    const LocalDateTime later = shifted(system.now(), 3600);
    const platform::ClockResult result = system.setLocalTime(later, true);
    if (result.ok) {
        system.setLocalTime(shifted(system.now(), -3600), true);
        FAIL() << "the clock was stepped by an hour and has been put back";
    }
    EXPECT_EQ(result.reason,
              platform::clockRefusal(ERROR_PRIVILEGE_NOT_HELD,
                                     platform::systemErrorText(ERROR_PRIVILEGE_NOT_HELD)));

    // The same through the moment in UTC that the net program uses.
    const timespec hourAhead{std::time(nullptr) + 3600, 0};
    const platform::ClockResult utc = platform::setSystemClockUtc(hourAhead, false);
    if (utc.ok) {
        const timespec back{std::time(nullptr) - 3600, 0};
        platform::setSystemClockUtc(back, false);
        FAIL() << "the clock was stepped by an hour and has been put back";
    }
    EXPECT_NE(utc.reason.find("administrator"), std::string::npos) << utc.reason;
}

TEST_F(RealClock, TheTimeItAlreadyIsIsAccepted) {
    const platform::ClockResult result = system.setLocalTime(system.now(), false);
    EXPECT_TRUE(result.ok) << result.reason;
}

TEST(WindowsClock, ZoneOffsetIsTheOneWindowsUsesNow) {
    platform::WindowsSystem system;
    TIME_ZONE_INFORMATION zone{};
    const DWORD state = GetTimeZoneInformation(&zone);
    ASSERT_NE(state, TIME_ZONE_ID_INVALID);
    const long bias = zone.Bias + (state == TIME_ZONE_ID_DAYLIGHT   ? zone.DaylightBias
                                   : state == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                                    : 0);
    const platform::ZoneOffset offset = system.zoneNow();
    EXPECT_EQ(offset.seconds, -bias * 60);
    EXPECT_EQ(offset.name, platform::fromWide(state == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightName
                                                                             : zone.StandardName));
}

} // namespace
