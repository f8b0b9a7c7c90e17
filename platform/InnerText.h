#pragma once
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
// Lines are separated by LF. Returns nothing when the page has no body (a frameset page).
// No display, no Qt: safe to call from anywhere, any input.
std::optional<std::string> bodyInnerText(std::string_view html);

// Element nesting beyond this depth is flattened before parsing: browsers cap the depth of the
// tree as well, and the parser's work grows with depth times length.
constexpr std::size_t MaxHtmlNesting = 512;

} // namespace platform
