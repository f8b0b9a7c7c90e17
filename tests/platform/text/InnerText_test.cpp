/*
 * Checks the text that platform::bodyInnerText gives for a page of HTML. A table of small pages
 * runs through one parameterised test, each row pairing markup with the exact text expected, while
 * separate tests build large pages by repetition to reach the bounds on nesting, formatting tags
 * and the parser's budget. The result is optional: a page without a body, or one the parser gave
 * up, has no value, while an empty body gives an empty string.
 */
#include "platform/text/InnerText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string html;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class InnerTextCases : public ::testing::TestWithParam<Case> {};

TEST_P(InnerTextCases, GivesTheBrowsersText) {
    const Case& c = GetParam();
    // An optional without a value equals no string, so a page that was given up fails here even in
    // the row that expects empty text.
    EXPECT_EQ(platform::bodyInnerText(c.html), c.text) << c.html;
}

// Blocks ask for one line break and paragraphs for a blank line, and neighbouring requests merge
// instead of adding up: two paragraphs give two newlines between them, not four. Requests at the
// start or end of the text drop out, so a lone paragraph is just its text, while a final br keeps
// its newline.
const Case cases[] = {
    // lines
    {"TimeLineThenBreak", "<body>24/12/07, 15:22:10<br></body>", "24/12/07, 15:22:10\n"},
    {"BareText", "24/12/07, 15:22:10\n", "24/12/07, 15:22:10"},
    {"BreaksAndEmptyLine", "a<br>b<br><br>c", "a\nb\n\nc"},
    {"SpacesAroundBreakGo", "a <br> b", "a\nb"},
    {"Divs", "<div>a</div><div>b</div>", "a\nb"},
    {"NestedBlocksOneBreak", "<div><div>a</div></div>b", "a\nb"},
    {"InlineBeforeBlock", "a<div>b</div>c", "a\nb\nc"},
    {"Paragraphs", "<p>a</p><p>b</p>", "a\n\nb"},
    {"ParagraphAmongText", "a<p>b</p>c", "a\n\nb\n\nc"},
    {"ParagraphAloneNoBlankLines", "<p>a</p>", "a"},
    {"BlankParagraph", "a<p> </p>b", "a\n\nb"},
    {"HeadingThenParagraph", "<h1>T</h1><p>x</p>", "T\n\nx"},
    {"ListItems", "<ul><li>a</li><li>b</li></ul>", "a\nb"},
    {"Rule", "a<hr>b", "a\nb"},
    {"EmptyBody", "<html><body></body></html>", ""},
    // white space
    {"Collapsed", "  a \n\t b  ", "a b"},
    {"CollapsedAcrossInlines", "a <b> b </b> c", "a b c"},
    {"TrimmedInBlocks", "<div> a </div> <div> b </div>", "a\nb"},
    {"PreKeepsLines", "<pre>a\nb\nc</pre>", "a\nb\nc"},
    {"PreKeepsSpaces", "<pre>  a  \n  b</pre>", "  a  \n  b"},
    {"PreFirstNewlineDropped", "<pre>\na</pre>", "a"},
    {"PreCarriageReturnsNormalised", "<pre>a\r\nb\rc</pre>", "a\nb\nc"},
    {"CarriageReturnReferencesAreSpaces", "<pre>a&#x0d;b</pre>c&#13;d", "a b\nc d"},
    {"PreAfterText", "a <pre>b</pre>", "a\nb"},
    {"PreEmptyLineKept", "<pre>a\n\nb</pre>", "a\n\nb"},
    {"EntitiesAndNoBreakSpace", "a&amp;b&nbsp;c", "a&b\u00a0c"},
    // Past U+10FFFF a numeric reference is U+FFFD, however large, and the text goes on.
    {"NumericReferencesOutOfRange",
     "a&#x110000;b&#x80000000;c&#xFFFFFFFF;d&#x1F60CCCCCCCCCCCCCCC0;e&#99999999999;f&#x10FFFF;g"
     "&#7777777dd",
     "a\ufffdb\ufffdc\ufffdd\ufffde\ufffdf\U0010ffffg\ufffddd"},
    {"Utf8", "<p>d\u00e9j\u00e0 vu</p>", "d\u00e9j\u00e0 vu"},
    // content that is not shown
    {"ScriptAndStyle", "<script>x()</script>a<style>p{}</style>", "a"},
    {"Head", "<head><title>t</title><style>p{}</style></head><body>a</body>", "a"},
    {"HiddenAttribute", "<div hidden>x</div>a", "a"},
    {"InlineDisplayNone", "<span style='color:red; DISPLAY : None !important'>x</span>a", "a"},
    {"InlineDisplayBlockShown", "<span style='display:block'>x</span>", "x"},
    {"Template", "<template>x</template>a", "a"},
    {"NoscriptAndFields", "<body><noscript>n</noscript><textarea>t</textarea>a<input value=v>",
     "a"},
    {"Comment", "a<!-- x -->b", "ab"},
    // tables
    {"Table", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
     "a\tb\nc\td"},
    {"TableSectionsAndCaption",
     "<table><caption>cap</caption><thead><tr><th>h1</th><th> h2 </th></tr></thead>"
     "<tbody><tr><td>a</td><td>b</td></tr></tbody></table>x",
     "cap\nh1\th2\na\tb\nx"},
    {"HiddenLastCellAndRow",
     "<table><tr><td>a</td><td hidden>b</td></tr><tr hidden><td>c</td></tr></table>", "a"},
    {"EmptyCellsKeepTabs", "<table><tr><td></td><td>b</td><td></td></tr></table>", "\tb\t"},
    {"ParagraphInCell", "<table><tr><td><p>a</p></td><td>b</td></tr></table>", "a\n\n\tb"},
};

INSTANTIATE_TEST_SUITE_P(Html, InnerTextCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InnerText, FramesetPageHasNoBody) {
    EXPECT_EQ(platform::bodyInnerText("<frameset><frame src=a></frameset>"), std::nullopt);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Deep nesting is flattened (the parser would otherwise take minutes), but ordinary pages with
// many elements, unclosed inline elements or inline SVG keep their structure.
TEST(InnerText, NestingIsBoundedWithoutChangingOrdinaryPages) {
    const int deep = 100000;
    // The y after the closing tags must still start a new line, so flattening may not lose the end
    // of the outer block.
    EXPECT_EQ(platform::bodyInnerText(repeat("<div>", deep) + "x" + repeat("</div>", deep) + "y"),
              "x\ny");
    EXPECT_EQ(platform::bodyInnerText(repeat("<span><i>", deep) + "x"), "x");

    // Twice the bound, so that a count of elements mistaken for their depth would trip it. Each
    // page ends in a pre whose leading space survives only if the pre still works as an element.
    const int many = 2 * int(platform::MaxHtmlNesting);
    EXPECT_EQ(platform::bodyInnerText(repeat("<div><font>a</div>", many) + "<pre> x</pre>"),
              repeat("a\n", many) + " x");
    // Under the HTML parsing rules a new link start tag closes the link still open, so these lie
    // side by side although none has an end tag.
    EXPECT_EQ(platform::bodyInnerText(repeat("<a href=1>a", many) + "<pre> x</pre>"),
              repeat("a", many) + "\n x");
    EXPECT_EQ(platform::bodyInnerText("<svg>" + repeat("<path d='M0 0'/>", many) +
                                      "</svg><script>if (a<b) x()</script><pre> x</pre>"),
              " x");
}

} // namespace

namespace {

// Past the bound on formatting start tags the page reads the same, hidden content included;
// a page that would need more than the parser's budget is given up, and so is a cancelled one.
TEST(InnerText, FormattingTagsPastTheBoundChangeNoText) {
    // Each round leaves one i open. The two hidden elements come after the bound is passed, one
    // hidden by attribute and one by style, and x and z must still be left out.
    const int many = 2 * int(platform::MaxFormattingTags);
    EXPECT_EQ(platform::bodyInnerText(repeat("<b>a</b><i>b", many) + "<u hidden>x</u>y" +
                                      "<em style='display:none'>z</em>w"),
              repeat("ab", many) + "yw");
    // Unclosed formatting elements are reopened in each new paragraph, and the different ids keep
    // the parser from treating them as repeats of one element. Paragraph n would hold about n of
    // them, so the tree grows with the square of the count.
    std::string ids;
    for (int i = 0; i < 20000; ++i)
        ids += "<b id=a" + std::to_string(i) + "><p>x";
    EXPECT_EQ(platform::bodyInnerText(ids), std::nullopt);
    // These are 216,000 start tags, 8 in each of 27,000 rounds, but equal ones have no attributes
    // to tell them apart, so this page must still be read.
    EXPECT_EQ(platform::bodyInnerText(repeat("<b><i><u><s><em><strong><font><nobr>", 27000) + "t"),
              "t");
}

TEST(InnerText, ParserIsGivenUpPastItsBudgetOrWhenCancelled) {
    // The page is 2000 times 11 bytes, 22,000 in all and less than the 64 KiB allowed below, so
    // the budget must measure what the parser uses and not the length of the input.
    const std::string page = repeat("<p>line</p>", 2000);
    platform::ParseLimits small;
    small.maxParserBytes = 64 * 1024;
    EXPECT_EQ(platform::bodyInnerText(page, small), std::nullopt);
    EXPECT_TRUE(platform::bodyInnerText(page).has_value());

    // Set before the call, so the page is given up although the default budget is enough for it.
    // The limits hold only a pointer, so the flag must outlive the call.
    std::atomic<bool> cancel{true};
    platform::ParseLimits cancelled;
    cancelled.cancel = &cancel;
    EXPECT_EQ(platform::bodyInnerText(page, cancelled), std::nullopt);
}

} // namespace
