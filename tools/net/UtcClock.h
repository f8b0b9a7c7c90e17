#pragma once
// Setting the machine's clock to a moment in UTC.
#include "platform/os/System.h"

#include <cstdint>

namespace net {

// Sets the clock to `unixNs` (nanoseconds since 1970, UTC) as it stands. No local time comes
// in between, so the hour that occurs twice at the end of summer time cannot put the clock an
// hour off. Without the right to set it, the system's time service is asked, as for the
// program's own clock setting (platform/SystemClock): the same call, here blocking (`net` has
// no event loop) under the same bound. Reports success or the reason.
platform::ClockResult setClockUtc(std::int64_t unixNs, bool interactive);

} // namespace net
