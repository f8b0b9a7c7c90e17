/*
 * Makes single lines for display or logs out of arbitrary text. lastLine searches backwards for a
 * line with content, trims it, and passes it through escapeControls before cutToChars, so the
 * limit counts characters as escaped. The functions share no state.
 */
#include "platform/text/OneLine.h"

namespace platform {

std::string escapeControls(std::string_view text, Backslashes backslashes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // Unsigned, because where char is signed the bytes of a UTF-8 sequence are negative and would
    // pass the test for values below 0x20.
    for (unsigned char c : text) {
        if (c == '\\') {
            out += backslashes == Backslashes::Doubled ? "\\\\" : "\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

} // namespace

std::string cutToChars(std::string_view text, std::size_t maxChars) {
    if (text.size() <= maxChars)
        return std::string(text); // fewer bytes than the bound: fewer characters too
    auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::size_t chars = 0, keep = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLead(text[i]))
            continue;
        // With maxChars 3, "héllo" sets keep to 3 at the first l; the second l is a fourth
        // character, so the result is "hé…".
        if (chars + 1 == maxChars)
            keep = i; // where the last kept character ends, should the text go on
        if (++chars > maxChars)
            return std::string(text.substr(0, keep)) + "\u2026";
    }
    return std::string(text);
}

std::string lastLine(std::string_view text, std::size_t maxChars) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t lineEnd = end;
        std::size_t begin = text.find_last_of("\r\n", lineEnd - 1);
        begin = begin == std::string_view::npos ? 0 : begin + 1;
        std::string_view line = text.substr(begin, lineEnd - begin);
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isBlank(line.back()))
            line.remove_suffix(1);
        // Zero is handled here because cutToChars would still give the ellipsis for a non-empty
        // line.
        if (!line.empty())
            return maxChars == 0 ? std::string()
                                 : cutToChars(escapeControls(line, Backslashes::Kept), maxChars);
        // Steps over one break character; a CR LF pair takes two rounds, with the empty line
        // between them skipped.
        end = begin == 0 ? 0 : begin - 1;
    }
    return {};
}

} // namespace platform
