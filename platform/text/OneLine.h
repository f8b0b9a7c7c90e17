#pragma once
// Turning text from another program into one line that is safe to show or print.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class Backslashes {
    Doubled, // every escape can be read back: for logs
    Kept,    // for a line a person reads ("\\server" stays as it is)
};

// `text` with its control characters written out ("\n", "\r", "\t", "\x1b", "\x7f"): on a
// terminal nothing acts, and one line stays one line.
std::string escapeControls(std::string_view text, Backslashes backslashes = Backslashes::Doubled);

// `text` (UTF-8) when it has at most `maxChars` characters; otherwise its first `maxChars` - 1
// characters and "…". A character is never split.
std::string cutToChars(std::string_view text, std::size_t maxChars);

// An Event Log line or a message box text is cut here: a page or a command can hand over a line
// of megabytes, which nobody reads and which a list or a box takes seconds to lay out.
constexpr std::size_t MaxShownChars = 1000;

// `text` (UTF-8) when it has at most `maxChars` characters; otherwise its first `maxChars` - 1
// characters and "…". A character is never split.
inline std::string cutForDisplay(std::string_view text, std::size_t maxChars = MaxShownChars) {
    return cutToChars(text, maxChars);
}

// The last line of `text` that holds more than blanks, its blanks at both ends trimmed, its
// control characters escaped (backslashes kept), cut to at most `maxChars` characters (the last one
// then "…"). Empty when there is no such line. Lines end at LF, CR LF or CR.
std::string lastLine(std::string_view text, std::size_t maxChars);

} // namespace platform
