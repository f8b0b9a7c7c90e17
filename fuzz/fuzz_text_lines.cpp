// The lines of a captured output file.
#include "FuzzSupport.h"
#include "platform/text/TextLines.h"

#include <algorithm>

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = platform::readTextLines(bytes);

    const std::string_view text = bytes.substr(0, bytes.find('\x1a'));
    const std::size_t breaks = std::count(text.begin(), text.end(), '\n');
    const bool openLast = !text.empty() && text.back() != '\n';
    check(lines.size() == std::max<std::size_t>(1, breaks + (openLast ? 1 : 0)),
          "one line per line break, plus an unfinished last line");
    std::size_t total = 0;
    for (const std::string& l : lines) {
        check(l.find('\n') == std::string::npos && l.find('\x1a') == std::string::npos,
              "a line holds no LF and no Ctrl-Z");
        total += l.size();
    }
    check(total <= text.size(), "lines hold only the text's bytes");
    return 0;
}
