/*
 * Reads text left to right into a signed 32-bit integer; the throwing form wraps the optional one,
 * so both accept the same texts.
 */
#include "platform/text/Convert.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Error.h"

namespace platform {

std::optional<std::int32_t> tryStrToInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign or a bare prefix such as "0x" ends here; otherwise it would convert
    // to 0.
    if (i == s.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (ascii::isDigit(c))
            digit = c - '0';
        else if (base == 16 && ascii::isHexDigit(c))
            digit = ascii::toLower(c) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Lets 2147483648 through, as a minus sign makes it INT32_MIN; stopping here also keeps
        // long digit strings from overflowing the 64-bit value.
        if (value > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Refuses 2147483648 without a minus sign, the one excess value the loop lets pass.
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t strToInt(std::string_view text) {
    if (auto v = tryStrToInt(text))
        return *v;
    throw notValid(text, "integer value");
}

} // namespace platform
