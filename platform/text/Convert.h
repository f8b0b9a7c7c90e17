#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whole-number conversion: leading blanks, an optional sign, then decimal digits or a
// hexadecimal number marked by "$" or "0x"; nothing may follow and the value must fit a
// signed 32-bit integer.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

// As tryStrToInt, but a text that does not convert throws ConvertError with the message
// "'<text>' is not a valid integer value".
std::int32_t strToInt(std::string_view text);

} // namespace platform
