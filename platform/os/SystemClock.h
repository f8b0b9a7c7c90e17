#pragma once
#include "platform/os/System.h"
#include "platform/text/LocalTime.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace platform {

// Sets the machine's clock to the local wall-clock time `t` (its milliseconds included).
// A local time that does not exist or occurs twice takes the C library's choice. When the
// process may not set the clock itself, the system's time service (timedated) is asked over
// the system bus; `interactive` lets it ask the user for authorisation. While that answer is
// awaited the event loop keeps turning (if there is an application object on this thread;
// otherwise the call blocks), for at most 25 seconds, the connection to the bus included.
// Reports success or the reason of the refusal, "Permission denied; " followed by "the time
// service refused: <its message>", "the time service is not running", "no system bus (<why>)"
// "the time service did not answer within <the bound>; the change may still be applied" or
// "the time service did not answer (<what happened>)", with what would help where the
// service's answer does not say it.
//
// One change at a time: a call the time service has not answered within the bound is still
// read (with an event loop), and until it ends every other change is refused with "the time
// service is still answering an earlier request", the kernel not even asked. How it ended goes
// to the late-answer handler: "the time service applied the change after <N> s", "the time
// service refused the change after <N> s: <its message>", or why no answer came.
ClockResult setSystemClock(const LocalDateTime& t, bool interactive);
// The same for a moment given in UTC: no local time comes in between, so the hour that occurs
// twice at the end of summer time cannot put the clock an hour off.
ClockResult setSystemClockUtc(const timespec& target, bool interactive);
// Moves the clock by `byNs` from what it reads at the moment of the change: the clock is read
// right before it is set, so that nothing on the way there (the calls, a page of code brought
// in) puts the clock behind. A refused change goes to the time service as the same move.
ClockResult stepSystemClock(std::int64_t byNs, bool interactive);

// How long the time service may take, in milliseconds (25000); tests shorten it.
void setTimeServiceTimeout(int ms);

// Told from the event loop how a call ended that outlasted its bound (see above).
void setLateTimeServiceAnswerHandler(std::function<void(const std::string&)> handler);

} // namespace platform
