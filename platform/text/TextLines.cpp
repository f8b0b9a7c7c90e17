/*
 * Breaks text into lines under two sets of rules: splitLines and firstLine also break at a lone
 * CR, while LineReader breaks at LF alone. readTextLines drains a LineReader into owned strings.
 */
#include "platform/text/TextLines.h"

namespace platform {

std::vector<std::string> splitLines(std::string_view text, std::size_t maxLines) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size() && lines.size() < maxLines; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // Takes CR LF as one break; otherwise the LF would add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size() && lines.size() < maxLines)
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string firstLine(std::string_view text) {
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

// Only a view is kept, here and in what next() returns, so the caller's text must outlive both.
LineReader::LineReader(std::string_view text) : text_(text.substr(0, text.find('\x1a'))) {}

std::string_view LineReader::next() {
    if (atEnd())
        return {};
    const std::size_t lf = text_.find('\n', pos_);
    const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    // A CR before the LF (or before the end: a CR LF whose LF was cut off) is not text.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::vector<std::string> readTextLines(std::string_view bytes) {
    LineReader reader(bytes);
    std::vector<std::string> lines;
    // Reads before testing for the end, so that an empty text still yields its one empty line.
    do
        lines.emplace_back(reader.next());
    while (!reader.atEnd());
    return lines;
}

} // namespace platform
