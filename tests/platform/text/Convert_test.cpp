/*
 * Checks which texts strToInt reads as a 32-bit signed number, and that a refused text raises
 * ConvertError with that text quoted in the message.
 */
#include "platform/text/Convert.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToInt, AcceptedTexts) {
    // The sign stands before the hexadecimal prefix: "-$10" is minus 16.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0},
        {"007", 7},
        {"-5", -5},
        {"+12", 12},
        {"   42", 42},
        {"$1F", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(platform::strToInt(text), value) << text;
}

TEST(StrToInt, RefusedTextsGiveTheMessage) {
    // Nothing wraps: "$FFFFFFFF" is refused instead of becoming -1. Leading spaces are accepted
    // elsewhere, but a leading tab or trailing space is not.
    const char* cases[] = {"",  " ",          "-",           "+",         "12 ", "1.5", "abc", "0x",
                           "$", "2147483648", "-2147483649", "$FFFFFFFF", "\t5", "1e3", "--1"};
    for (const char* text : cases) {
        try {
            platform::strToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const platform::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

} // namespace
