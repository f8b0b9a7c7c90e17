/*
 * Looks up the local offset and zone abbreviation through localtime_r; a failed conversion gives
 * the defaults.
 */
#include "platform/text/Zone.h"

#include <ctime>

namespace platform {

ZoneOffset zoneAt(std::int64_t unixSeconds) {
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    return {tm.tm_gmtoff, tm.tm_zone ? tm.tm_zone : ""};
}

} // namespace platform
