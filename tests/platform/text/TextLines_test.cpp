#include "platform/text/TextLines.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, BreakAtEveryKindOfLineEnd) {
    const std::pair<const char*, Lines> cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}},
        {"\r\n", {""}},
        {"a\n\n", {"a", ""}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(platform::splitLines(text), lines) << text;
    EXPECT_EQ(platform::splitLines("a\nb\nc\n", 2), (Lines{"a", "b"}));
    EXPECT_EQ(platform::splitLines("a\nb", 5), (Lines{"a", "b"}));
}

} // namespace
