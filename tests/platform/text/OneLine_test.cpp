/*
 * Checks that platform::cutForDisplay returns text of up to 1000 characters unchanged and shortens
 * longer text to 999 characters and an ellipsis. Characters are counted, not bytes, and a cut
 * falls between whole UTF-8 characters.
 */
#include "platform/text/OneLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(CutForDisplay, KeepsShortTextAndCutsLongTextAtACharacter) {
    const std::string e = "\u00e9"; // two bytes
    struct Row {
        // An empty shown means that the text must come back unchanged.
        std::string text, shown;
    };
    const Row rows[] = {
        {"", ""},
        {std::string(1000, 'a'), std::string(1000, 'a')},
        {std::string(1001, 'a'), std::string(999, 'a') + "\u2026"},
        {std::string(4 << 20, '0'), std::string(999, '0') + "\u2026"},
        // 1000 characters in 2000 bytes are not cut; one more is, after whole characters.
        {[&] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += e;
             return s;
         }(),
         ""},
        {std::string(998, 'a') + e + e + e, std::string(998, 'a') + e + "\u2026"},
    };
    for (const Row& r : rows) {
        const std::string shown = platform::cutForDisplay(r.text);
        EXPECT_EQ(shown, r.shown.empty() ? r.text : r.shown) << r.text.substr(0, 40);
        const auto chars = std::count_if(shown.begin(), shown.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        EXPECT_LE(std::size_t(chars), platform::MaxShownChars);
    }
}

} // namespace
