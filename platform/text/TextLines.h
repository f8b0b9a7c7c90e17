#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines of a text broken at CR LF, a lone CR or a lone LF. A break at the very end makes
// no further empty line, and an empty text has no lines. At most `maxLines` are taken.
std::vector<std::string> splitLines(std::string_view text,
                                    std::size_t maxLines = std::numeric_limits<std::size_t>::max());

} // namespace platform
