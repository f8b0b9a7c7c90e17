#pragma once
// The local time zone at a given moment, as the C library reads it (TZ or /etc/localtime).
#include <cstdint>
#include <string>

namespace platform {

struct ZoneOffset {
    long seconds = 0; // local time minus GMT: 3600 for CET, 7200 for CEST
    std::string name; // the zone's abbreviation then, "CET"; may be empty
    friend bool operator==(const ZoneOffset&, const ZoneOffset&) = default;
};

ZoneOffset zoneAt(std::int64_t unixSeconds);

} // namespace platform
