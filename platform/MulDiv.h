#pragma once
#include <cstdint>
#include <cstdlib>

namespace platform {

// a * b / c in 64 bits, rounded to the nearest integer with halves away from zero.
// Division by zero gives -1, as the classic system routine does.
constexpr std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t absProduct = product < 0 ? -product : product;
    const std::int64_t absC = c < 0 ? -std::int64_t(c) : c;
    const std::int64_t q = (absProduct + absC / 2) / absC;
    const bool negative = (product < 0) != (c < 0);
    return std::int32_t(negative ? -q : q);
}

} // namespace platform
