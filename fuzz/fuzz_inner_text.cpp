// The body text of any page source.
#include "FuzzSupport.h"
#include "platform/InnerText.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> text = platform::bodyInnerText(html);
    if (text) {
        check(fuzzsupport::isValidUtf8(*text), "the body text is UTF-8");
        check(text->find('\r') == std::string::npos, "lines are separated by LF alone");
    }
    return 0;
}
