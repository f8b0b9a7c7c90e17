#include "tools/net/UtcClock.h"

#include "platform/os/SystemClock.h"

#include <ctime>

namespace net {

platform::ClockResult setClockUtc(std::int64_t unixNs, bool interactive) {
    constexpr std::int64_t NsPerSecond = 1000000000;
    std::int64_t secs = unixNs / NsPerSecond;
    std::int64_t ns = unixNs % NsPerSecond;
    if (ns < 0) {
        ns += NsPerSecond;
        --secs;
    }
    return platform::setSystemClockUtc({std::time_t(secs), long(ns)}, interactive);
}

} // namespace net
