/*
 * Checks the ways a text is broken into lines: splitLines for pages, readTextLines for text files,
 * LineReader for one line at a time and firstLine for the first alone. The page and file rules
 * differ on purpose in the table: a lone CR breaks a page's line but belongs to a file's, a NUL
 * ends a page but not a file, and Ctrl-Z ends a file.
 */
#include "platform/text/TextLines.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using std::string_literals::operator""s;

enum class Rule { Page, PageCapped2, TextFile };

// Turns the rule kept in a row into a call, so that one table can hold both functions and show
// where they part on the same text: an empty one has no lines as a page and one empty line as a
// file.
Lines split(Rule rule, const std::string& text) {
    switch (rule) {
    case Rule::Page:
        return platform::splitLines(text);
    case Rule::PageCapped2:
        return platform::splitLines(text, 2);
    case Rule::TextFile:
    default:
        return platform::readTextLines(text);
    }
}

// Every way the program breaks a text into lines, one row a case.
TEST(TextLines, EachRuleBreaksWhereItShould) {
    // Texts with a NUL inside need the s suffix, since a plain literal would be cut at the NUL
    // when converted. Those with Ctrl-Z are written as two literals because a hex escape takes in
    // the hex digits after it, and the d of "dropped" would join \x1a.
    const struct {
        const char* name;
        Rule rule;
        std::string text;
        // A final break ends its line and starts no other: the file text with four CR LF pairs
        // gives four lines, the last one empty.
        Lines lines;
    } rows[] = {
        {"page: empty text has no lines", Rule::Page, "", {}},
        {"page: one line without a break", Rule::Page, "one", {"one"}},
        {"page: a final break adds no line", Rule::Page, "a\n", {"a"}},
        {"page: a lone break is one empty line", Rule::Page, "\r\n", {""}},
        {"page: CR LF, lone CR and lone LF", Rule::Page, "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"page: empty lines kept", Rule::Page, "a\r\n\r\nb", {"a", "", "b"}},
        {"page: blank line before a final break", Rule::Page, "a\n\nb\r\n", {"a", "", "b"}},
        {"page: two CRs are two breaks", Rule::Page, "a\r\rb", {"a", "", "b"}},
        {"page: LF then CR are two breaks", Rule::Page, "a\n\r", {"a", ""}},
        {"page: a NUL ends the text", Rule::Page, "a\nb\0c\nd"s, {"a", "b"}},
        {"page: a NUL first leaves nothing", Rule::Page, "\0a"s, {}},
        {"page: the cap stops at two lines", Rule::PageCapped2, "a\nb\nc\n", {"a", "b"}},
        {"page: fewer lines than the cap", Rule::PageCapped2, "a", {"a"}},
        {"file: empty text gives one empty line", Rule::TextFile, "", {""}},
        {"file: a lone CR LF is one empty line", Rule::TextFile, "\r\n", {""}},
        {"file: one line without a break", Rule::TextFile, "one", {"one"}},
        {"file: empty lines kept, the final break adds none",
         Rule::TextFile,
         "a\r\n\r\nb\r\n\r\n",
         {"a", "", "b", ""}},
        {"file: bare LF ends lines", Rule::TextFile, "a\nb\n", {"a", "b"}},
        {"file: last line without a break", Rule::TextFile, "a\r\nb", {"a", "b"}},
        {"file: a lone CR is part of the line", Rule::TextFile, "cr\ralone\n", {"cr\ralone"}},
        {"file: a CR at the very end is dropped", Rule::TextFile, "a\r\nlast\r", {"a", "last"}},
        {"file: Ctrl-Z ends the file",
         Rule::TextFile,
         "kept\r\n\x1a"
         "dropped\r\n",
         {"kept"}},
        {"file: Ctrl-Z first leaves one empty line",
         Rule::TextFile,
         "\x1a"
         "all dropped",
         {""}},
        {"file: a NUL is an ordinary character",
         Rule::TextFile,
         "nul\0inside\n"s,
         {"nul\0inside"s}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(split(row.rule, row.text), row.lines) << row.name;
}

// The page rule takes at most the lines it is allowed, however many breaks there are.
TEST(TextLines, PageRuleHonoursALargeCap) {
    // Each break ends an empty line, so without the cap there would be 30,000 lines.
    EXPECT_EQ(platform::splitLines(std::string(30000, '\n'), 10000).size(), 10000u);
}

// The reader hands out the file's lines one at a time and empty lines past the end.
TEST(TextLines, ReaderYieldsEmptyLinesPastTheEnd) {
    platform::LineReader reader("[h]\r\nk=v\x1a"
                                "hidden\r\n");
    EXPECT_EQ(reader.next(), "[h]");
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.next(), "k=v");
    // Bytes still follow, but Ctrl-Z has ended the text. A further next() is allowed and gives an
    // empty line, so only atEnd() tells that from a real empty line.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.next(), "");
}

TEST(TextLines, FirstLineEndsAtAnyLineBreak) {
    // A lone CR ends the line here, as in the page rule and unlike the file rule.
    const struct {
        const char* text;
        const char* line;
    } rows[] = {{"x\r\ny", "x"}, {"a\nb", "a"}, {"a\rb", "a"}, {"solo", "solo"}, {"", ""}};
    for (const auto& row : rows)
        EXPECT_EQ(platform::firstLine(row.text), row.line) << row.text;
}

} // namespace
