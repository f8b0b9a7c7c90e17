/*
 * Checks how platform::settingsFromPatterns reads a date picture and a time picture into
 * separators, a 12- or 24-hour clock, a leading zero and the marker's place. The third argument
 * lists the letters that count as the marker, and an h hour means a 12-hour clock only when the
 * picture has one of them.
 */
#include "platform/text/LocalePatterns.h"

#include <gtest/gtest.h>

namespace {

// Windows' pictures of the short date and the long time; the marker is written "t" or "tt".
TEST(LocalePatterns, WindowsPictures) {
    // Where no separator can be read, a blank is expected for the date and a colon for the time.
    // Quoted text is none, so HH'h'mm'm'ss still gives the colon.
    struct Case {
        const char* name;
        const char* date;
        const char* time;
        char dateSep, timeSep;
        bool twentyFour, leadingZero, markerBefore;
    } cases[] = {
        {"en-US", "M/d/yyyy", "h:mm:ss tt", '/', ':', false, false, false},
        {"en-GB", "dd/MM/yyyy", "HH:mm:ss", '/', ':', true, true, false},
        {"de-DE", "dd.MM.yyyy", "HH:mm:ss", '.', ':', true, true, false},
        {"fi-FI", "d.M.yyyy", "H.mm.ss", '.', '.', true, false, false},
        {"ko-KR", "yyyy-MM-dd", "tt h:mm:ss", '-', ':', false, false, true},
        {"ja-JP with its era", "gg y/M/d", "H:mm:ss", '/', ':', true, false, false},
        {"a 12-hour hour without a marker counts 24 hours", "d/M/yy", "hh:mm:ss", '/', ':', true,
         true, false},
        {"quoted letters are text", "d'/'MMM' 'yyyy", "HH'h'mm'm'ss", ' ', ':', true, true, false},
        {"nothing read", "", "", ' ', ':', true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::LocaleSettings s = platform::settingsFromPatterns(c.date, c.time, "t");
        EXPECT_EQ(s.shortDatePattern, c.date);
        EXPECT_EQ(s.dateSeparator, c.dateSep);
        EXPECT_EQ(s.timeSeparator, c.timeSep);
        EXPECT_EQ(s.twentyFourHour, c.twentyFour);
        EXPECT_EQ(s.hourLeadingZero, c.leadingZero);
        EXPECT_EQ(s.markerBeforeTime, c.markerBefore);
    }
}

// The marker's letters are the caller's: Qt's "a" is no marker in a Windows picture.
TEST(LocalePatterns, TheMarkerLettersDecide) {
    // With "aA" the A of AP is the marker and h counts 12 hours; with "t" nothing matches, so the
    // same h counts 24.
    EXPECT_FALSE(platform::settingsFromPatterns("M/d/yy", "h:mm:ss AP", "aA").twentyFourHour);
    EXPECT_TRUE(platform::settingsFromPatterns("M/d/yy", "h:mm:ss AP", "t").twentyFourHour);
}

} // namespace
