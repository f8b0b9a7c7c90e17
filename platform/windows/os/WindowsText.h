#pragma once
// Texts at the edge of the Windows API: the program keeps UTF-8, the API's wide functions take
// UTF-16. Every path and text that may hold more than ASCII crosses here.
#include <string>
#include <string_view>

namespace platform {

std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view utf16);

// Windows' own words for a system error code, one line, without the closing period
// ("A required privilege is not held by the client"); "error N" when it has none.
std::string systemErrorText(unsigned long code);

} // namespace platform
