/*
 * Checks NatTextHandler against literal results: cutting fields out of separated text, removing,
 * counting and matching substrings, and building folder paths with backslashes from environment
 * variables. A table drives the field cases. Some operations come in two forms, one that takes its
 * arguments directly and one that works on values stored in the object, and both are exercised.
 * The folder test changes the environment of the process, so it does this through a scope object
 * that puts the old value back before the next block.
 */
#include "components/NatTextHandler1.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// index counts from 0. With cutOff the result ends at the next separator, without it the rest of
// the text follows: index 1 of "12/03/08" is "03" or "03/08".
struct FieldCase {
    const char* text;
    int index;
    const char* separator;
    bool cutOff;
    const char* expected;
};

class ExtractFieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ExtractFieldTable, GivesTheField) {
    const FieldCase& c = GetParam();
    NatTextHandler nth;
    EXPECT_EQ(nth.ExtractField(c.text, c.index, c.separator, c.cutOff), c.expected)
        << "text '" << c.text << "' index " << c.index << " sep '" << c.separator << "'";
}

// An index past the last field gives the last one (3 still gives "08"), and a negative index acts
// as 0. The separator is matched with case, unlike the operations tested below, so "b" does not
// split "A/B".
INSTANTIATE_TEST_SUITE_P(
    Fields, ExtractFieldTable,
    ::testing::Values(
        FieldCase{"12/03/08", 0, "/", true, "12"}, FieldCase{"12/03/08", 1, "/", true, "03"},
        FieldCase{"12/03/08", 2, "/", true, "08"},
        FieldCase{"12/03/08, 14:05:09", 0, ",", true, "12/03/08"},
        FieldCase{"12/03/08, 14:05:09", 1, " ", true, "14:05:09"},
        FieldCase{"23:59:58", 1, ":", true, "59"}, FieldCase{"2:05:09 PM", 2, ":", true, "09 PM"},
        FieldCase{"12/03/08", 3, "/", true, "08"}, FieldCase{"12/03/08", 1, "/", false, "03/08"},
        FieldCase{"12/03/08, 14:05:09", 1, ",", true, " 14:05:09"},
        FieldCase{"abc", 0, ",", true, "abc"}, FieldCase{"abc", 2, ",", true, "abc"},
        FieldCase{",abc", 0, ",", true, ""}, FieldCase{"abc,", 1, ",", true, ""},
        FieldCase{"a,,b", 1, ",", true, ""}, FieldCase{"a,,b", 2, ",", true, "b"},
        FieldCase{"a, b, c", 1, ", ", true, "b"}, FieldCase{"a, b, c", 1, ", ", false, "b, c"},
        FieldCase{"A/B", 0, "b", true, "A/B"},
        // The rightmost occurrence is cut first; the overlapping one left of it then no
        // longer stands.
        FieldCase{"xaaa", 0, "aa", true, "xa"},
        // Edge cases: empty text, negative index, empty separator.
        FieldCase{"", 0, "/", true, ""}, FieldCase{"", 3, "", false, ""},
        FieldCase{"1/2/3", -4, "/", true, "1"}, FieldCase{"1/2/3", -1, "/", false, "1/2/3"},
        FieldCase{"abc", 2, "", false, "abc"}, FieldCase{"abc", 2, "", true, ""}));

TEST(NatTextHandler, StripCountAndPrefixIgnoreAsciiCaseOnly) {
    NatTextHandler nth;
    EXPECT_EQ(nth.StripText("aabb", "ab"), ""); // a removal forms a new occurrence
    EXPECT_EQ(nth.StripText("xAbYab", "AB"), "xY");
    EXPECT_EQ(nth.StripText("abc", ""), "abc");
    EXPECT_EQ(nth.StripText("\xC3\x89t\xC3\xA9", "\xC3\xA9"),
              "\xC3\x89t"); // no folding beyond ASCII
    // Overlapping occurrences count, here at positions 0 and 1. An empty search text counts once
    // per character, hence 3 and then 0 below.
    EXPECT_EQ(nth.CountText("aaa", "aa"), 2);
    EXPECT_EQ(nth.CountText("abc", ""), 3);
    EXPECT_EQ(nth.CountText("", ""), 0);
    EXPECT_EQ(nth.CountText("AbAB", "ab"), 2);
    EXPECT_TRUE(nth.TextStartsWith("Hello", "hEL"));
    EXPECT_TRUE(nth.TextStartsWith("x", ""));
    EXPECT_FALSE(nth.TextStartsWith("he", "hello"));
}

TEST(NatTextHandler, PropertyOperationsUseTheStoredValues) {
    NatTextHandler nth;
    EXPECT_EQ(nth.Extract(), ""); // as the main window stores it
    nth.stText = "a,b,c";
    nth.Seperator = ",";
    nth.Point = 1;
    EXPECT_EQ(nth.Extract(), "b,c");
    nth.CutOffToNext = true;
    EXPECT_EQ(nth.Extract(), "b");
    // The stored Seperator is also the text that Strip, Count and StartsWith look for in stText.
    EXPECT_EQ(nth.Strip(), "abc");
    EXPECT_EQ(nth.Count(), 2);
    EXPECT_FALSE(nth.StartsWith());
    EXPECT_EQ(nth.MakeColor(1, 2, 3), 0x00030201u);
}

// Sets or clears an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set before, so that the destructor removes it again instead
    // of leaving it set to an empty string.
    std::optional<std::string> old_;
};

TEST(NatTextHandler, SpecialFolderTiers) {
    NatTextHandler nth;
    {
        EnvVar profile("USERPROFILE", "/home/ann");
        EXPECT_EQ(nth.SpecialFolder("UserDesktop"), "/home/ann\\Desktop\\");
        EXPECT_EQ(nth.SpecialFolder("userprofile"), "/home/ann\\");
    }
    {
        EnvVar profile("USERPROFILE", nullptr);
        EXPECT_EQ(nth.SpecialFolder("UserProfile"), "\\");
        EXPECT_EQ(nth.SpecialFolder("userstartup"), "c:\\windows\\Start Menu\\Startup\\");
    }
    {
        // A variable that is set but empty gives the fixed fallback path, not a path with an empty
        // root.
        EnvVar empty("SYSTEMROOT", "");
        EXPECT_EQ(nth.SpecialFolder("system32"), "c:\\windows\\system\\");
    }
    {
        EnvVar root("WINDIR", "C:\\");
        EXPECT_EQ(nth.SpecialFolder("WINDOWS"), "C:\\\\"); // one more backslash all the same
    }
    EXPECT_EQ(nth.SpecialFolder("nonsense"), "\\");
}

} // namespace
