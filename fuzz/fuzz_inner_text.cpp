// The body text of any page source, within the parser's memory budget. Run it as the page
// reader meets pages: up to a quarter of a megabyte, in 512 MB and 2 s an input
// (scripts/fuzz does).
#include "FuzzSupport.h"
#include "platform/text/InnerText.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    platform::ParseLimits limits;
    // One input in four gets a budget small enough to run out, so that the parser is also left
    // half-way (everything it held must still be given back).
    if (size > 0 && data[size - 1] % 4 == 0)
        limits.maxParserBytes = 256 * 1024;
    const std::optional<std::string> text = platform::bodyInnerText(html, limits);
    if (text) {
        check(fuzzsupport::isValidUtf8(*text), "the body text is UTF-8");
        check(text->find('\r') == std::string::npos, "lines are separated by LF alone");
    }
    return 0;
}
