#pragma once
// Setting the machine's clock to a moment in UTC.
#include "platform/os/System.h"

#include <cstdint>

namespace net {

// Sets the clock to `unixNs` (nanoseconds since 1970, UTC) as it stands. No local time comes
// in between, so the hour that occurs twice at the end of summer time cannot put the clock an
// hour off. It is the program's own clock setting (platform/os/SystemClock.h): on Linux,
// without the right to set it, the system's time service is asked, here blocking (`net` has no
// event loop) under the same bound; on Windows SetSystemTime, with the right to change the time
// enabled first. Reports success or the reason.
platform::ClockResult setClockUtc(std::int64_t unixNs, bool interactive);

} // namespace net
