#include "platform/text/TextLines.h"

namespace platform {

std::vector<std::string> splitLines(std::string_view text, std::size_t maxLines) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size() && lines.size() < maxLines; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size() && lines.size() < maxLines)
        lines.emplace_back(text.substr(start));
    return lines;
}

} // namespace platform
