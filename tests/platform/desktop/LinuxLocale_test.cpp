/*
 * Checks how a locale's date and time formats become LocaleSettings. One test goes through
 * LinuxSystem::locale() and so depends on the locale the process runs under; the other hands named
 * QLocale objects to localeSettingsOf() and does not. The expected values follow Qt's own locale
 * data, so a Qt with different data can change them.
 */
#include "platform/desktop/LinuxLocale.h"
#include "platform/desktop/LinuxSystem.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(LinuxLocale, ReadsTheSystemLocale) {
    if (QLocale::system().name() != QLatin1String("en_GB"))
        GTEST_SKIP() << "needs LC_ALL=en_GB.UTF-8, the test environment's locale";
    platform::LinuxSystem system;
    const platform::LocaleSettings l = system.locale();
    EXPECT_EQ(l.shortDatePattern, "dd/MM/yyyy");
    EXPECT_EQ(l.dateSeparator, '/');
    EXPECT_EQ(l.timeSeparator, ':');
    EXPECT_TRUE(l.twentyFourHour);
    EXPECT_TRUE(l.hourLeadingZero);
    EXPECT_EQ(l.pmDesignator, "pm");
}

} // namespace

namespace {

TEST(LinuxLocale, SettingsTakenFromTheLocalesFormats) {
    struct Case {
        const char* name;
        const char* pattern;
        char dateSep, timeSep;
        bool twentyFour, leadingZero, markerBefore;
        const char* pm;
    };
    // The separator is a single character even where the pattern has more between its fields:
    // "yyyy. MM. dd." gives '.', without the blank. The pm text is expected for 24-hour locales
    // too, as in the de_DE row, and only ko_KR puts the marker before the time.
    const Case cases[] = {
        {"en_US", "M/d/yy", '/', ':', false, false, false, "PM"},
        {"de_DE", "dd.MM.yy", '.', ':', true, true, false, "PM"},
        {"fi_FI", "d.M.yyyy", '.', '.', true, false, false, "ip."},
        {"nl_NL", "dd-MM-yyyy", '-', ':', true, true, false, "p.m."},
        {"hu_HU", "yyyy. MM. dd.", '.', ':', true, false, false, "du."},
        {"ko_KR", "yy. M. d.", '.', ':', false, false, true, "\xec\x98\xa4\xed\x9b\x84"},
        {"ar_EG", "d\xe2\x80\x8f/M\xe2\x80\x8f/yyyy", '/', ':', false, false, false, "\xd9\x85"},
        {"C", "MM/dd/yy", '/', ':', true, true, false, "PM"}, // POSIX: %m/%d/%y
    };
    for (const auto& c : cases) {
        const platform::LocaleSettings l = platform::localeSettingsOf(QLocale(c.name));
        EXPECT_EQ(l.shortDatePattern, c.pattern) << c.name;
        EXPECT_EQ(l.dateSeparator, c.dateSep) << c.name;
        EXPECT_EQ(l.timeSeparator, c.timeSep) << c.name;
        EXPECT_EQ(l.twentyFourHour, c.twentyFour) << c.name;
        EXPECT_EQ(l.hourLeadingZero, c.leadingZero) << c.name;
        EXPECT_EQ(l.markerBeforeTime, c.markerBefore) << c.name;
        EXPECT_EQ(l.pmDesignator, c.pm) << c.name;
    }
}

} // namespace
