#pragma once
#include <cstdint>

namespace platform {

// a * b / c with a 64-bit intermediate product, rounded to the nearest integer with halves
// away from zero: sign(a * b * c) * floor((|a * b| + floor(|c| / 2)) / |c|).
// Division by zero, or a result outside 32 bits, gives -1 (what the classic system routine
// answers, and what callers that port code written against it expect).
constexpr std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t absProduct = product < 0 ? -product : product;
    const std::int64_t absC = c < 0 ? -std::int64_t(c) : std::int64_t(c);
    const std::int64_t q = (absProduct + absC / 2) / absC;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t result = negative ? -q : q;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return std::int32_t(result);
}

} // namespace platform
