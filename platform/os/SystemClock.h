#pragma once
#include "platform/os/System.h"
#include "platform/text/LocalTime.h"

#include <ctime>

namespace platform {

// Sets the machine's clock to the local wall-clock time `t` (its milliseconds included).
// A local time that does not exist or occurs twice takes the C library's choice. When the
// process may not set the clock itself, the system's time service (timedated) is asked over
// the system bus; `interactive` lets it ask the user for authorisation. While that answer is
// awaited the event loop keeps turning (if there is an application object on this thread;
// otherwise the call blocks), for at most 25 seconds, the connection to the bus included.
// Reports success or the reason of the refusal, "Permission denied; " followed by "the time
// service refused: <its message>", "the time service is not running", "no system bus (<why>)"
// "the time service did not answer within <the bound>" or "the time service did not answer
// (<what happened>)", with what would help where the
// service's answer does not say it.
ClockResult setSystemClock(const LocalDateTime& t, bool interactive);
// The same for a moment given in UTC: no local time comes in between, so the hour that occurs
// twice at the end of summer time cannot put the clock an hour off.
ClockResult setSystemClockUtc(const timespec& target, bool interactive);

// How long the time service may take, in milliseconds (25000); tests shorten it.
void setTimeServiceTimeout(int ms);

} // namespace platform
