#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The two ways the program breaks a text into lines, side by side.

// Page text: a line ends at CR LF, a lone CR or a lone LF (none of them part of the line); a
// break at the very end makes no further empty line, an empty text has no lines, and a NUL ends
// the text. At most `maxLines` are taken.
std::vector<std::string> splitLines(std::string_view text,
                                    std::size_t maxLines = std::numeric_limits<std::size_t>::max());

// The first line of a text: all of it up to the first CR or LF (all of it when it has none).
std::string firstLine(std::string_view text);

// Text file: a line ends at LF or CR LF (neither is part of the line; a lone CR is an ordinary
// character, except at the very end of the text), a Ctrl-Z ends the file, and lines have no
// length limit. Hands out the lines one by one; past the end it yields empty lines.
class LineReader {
public:
    explicit LineReader(std::string_view text);

    bool atEnd() const { return pos_ >= text_.size(); }
    std::string_view next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Every line of a text file, read as a reader that reads a line before it tests for the end:
// a text without a final line break still gives its last line, and an empty text gives one
// empty line.
std::vector<std::string> readTextLines(std::string_view bytes);

} // namespace platform
