#include "platform/text/MulDiv.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct MulDivCase {
    std::int32_t a, b, c, expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsToNearestWithHalvesAwayFromZero) {
    const MulDivCase& t = GetParam();
    EXPECT_EQ(platform::MulDiv(t.a, t.b, t.c), t.expected)
        << "MulDiv(" << t.a << ", " << t.b << ", " << t.c << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MulDivTest,
    ::testing::Values(
        // exact and plain rounding
        MulDivCase{2, 10, 4, 5}, MulDivCase{1, 1, 3, 0}, MulDivCase{2, 1, 3, 1},
        MulDivCase{0, 5, -3, 0},
        // halves go away from zero, whatever operand carries the sign
        MulDivCase{1, 10, 4, 3}, MulDivCase{3, 10, 4, 8}, MulDivCase{1, 1, 2, 1},
        MulDivCase{-1, 10, 4, -3}, MulDivCase{1, -10, 4, -3}, MulDivCase{1, 10, -4, -3},
        MulDivCase{-1, -10, 4, 3}, MulDivCase{-1, 10, -4, 3}, MulDivCase{-1, -10, -4, -3},
        MulDivCase{1, -255, 2, -128}, MulDivCase{1, 255, 2, 128}, MulDivCase{-7, 3, 2, -11},
        // just under and just over a half
        MulDivCase{-4, 1, 9, 0}, MulDivCase{-5, 1, 9, -1}, MulDivCase{4, 1, 9, 0},
        MulDivCase{5, 1, 9, 1},
        // a 64-bit intermediate product
        MulDivCase{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        MulDivCase{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        MulDivCase{-65536, 32768, 1, INT32_MIN}, MulDivCase{100000, 100000, 100000, 100000},
        // division by zero and results outside 32 bits
        MulDivCase{5, 0, 0, -1}, MulDivCase{INT32_MAX, 2, 1, -1}, MulDivCase{65536, 65536, 2, -1},
        MulDivCase{INT32_MIN, -1, 1, -1}));

} // namespace
