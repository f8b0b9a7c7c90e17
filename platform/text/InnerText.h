#pragma once
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text a web browser gives for the body of an HTML page (the body's innerText), from the
// page's source in UTF-8:
// - block elements (div, headings, lists, tables...) start and end lines, <p> leaves a blank
//   line before and after itself, <br> breaks the line; line breaks at the very start and end
//   are dropped, and where several meet the widest wins;
// - outside <pre> (and listing, xmp, plaintext) runs of spaces, tabs and line breaks collapse to
//   one space, and spaces at the start and end of a line go;
// - script, style, template, head, noscript, form fields and elements with the `hidden`
//   attribute or an inline `display: none` contribute nothing;
// - table cells are separated by a tab and rows by a line break.
// Lines are separated by LF. Returns nothing when the page has no body (a frameset page), and
// when the parser was abandoned: it needed more than `maxParserBytes`, or `cancel` was set.
// No display, no Qt: safe to call from any thread, any input.
// The parser's budget is also bounded by the page's size: this many bytes for each byte of
// source, and never less than 4 MiB.
constexpr std::size_t ParserBytesPerSourceByte = 128;
struct ParseLimits {
    std::size_t maxParserBytes = 48u << 20;    // the parser's own memory, tree included
    const std::atomic<bool>* cancel = nullptr; // set by another thread to abandon the parse
};
std::optional<std::string> bodyInnerText(std::string_view html, const ParseLimits& limits = {});

// Element nesting beyond this depth is flattened before parsing: browsers cap the depth of the
// tree as well, and the parser's work grows with depth times length.
constexpr std::size_t MaxHtmlNesting = 512;

// Formatting elements (b, i, font, a...) beyond this many start tags are left out (or, when
// they hide their content, read as a span). The parser keeps them in a list that it copies
// into every later paragraph and reopens after misnested end tags, so a page of them makes
// the tree grow with their number times the page's length. They change no text.
constexpr std::size_t MaxFormattingTags = 256;

} // namespace platform
