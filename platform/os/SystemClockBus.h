#pragma once
// The one call the clock routine makes to the system's time service (timedated's SetTime),
// through sd-bus. Connecting, authenticating and the answer all run under one deadline of our
// own: sd-bus's own call time-out starts only once the connection stands, and a bus that
// accepts and never answers must not hold the program. The connection is closed without a
// flush, so closing never waits either.
#include <cstdint>
#include <functional>
#include <string>

namespace platform::timebus {

// What came of asking.
struct Outcome {
    enum class Kind {
        Accepted,   // the time service set the clock
        Refused,    // it answered with an error: `errorName`, `detail` its message
        NotRunning, // the bus has no time service and cannot start one (`detail`: the bus's words)
        NoBus,      // no connection to the bus could be made (`detail`: why)
        TimedOut,   // the call went out and nothing came back within the bound (`detail`: it)
        NoAnswer,   // the call went out and the bus said no answer will come (`detail`: why)
        Ending,     // the program started ending meanwhile
        Busy,       // an earlier call is still awaiting its answer: nothing was sent
    };
    Kind kind = Kind::NoAnswer;
    std::string errorName;
    std::string detail;
    int elapsedMs = 0; // from the call to its end
};

// Asks the time service on the bus at `address` (D-Bus address syntax) to move the clock by
// `deltaUs`, within `timeoutMs` for everything. `interactive` lets it ask the user for
// authorisation. With an application object on the calling thread the event loop keeps
// turning meanwhile; without one (the `net` program) the call blocks, under the same bound.
//
// One change at a time. The service may act on a call long after the bound (an authorisation
// prompt left open), and a second relative change would then move the clock twice. So with the
// event loop, a call that went out and was not answered within the bound is reported TimedOut
// but stays outstanding, read for up to `lateAnswerMs` more; its end goes to `lateAnswer`
// from the event loop. Until then every other call is refused (Busy) without sending anything.
using LateAnswer = std::function<void(const Outcome&)>;
Outcome askSetTime(const std::string& address, std::int64_t deltaUs, bool interactive,
                   int timeoutMs, const LateAnswer& lateAnswer = {}, int lateAnswerMs = 600000);

// Whether a call is still awaiting its answer (see askSetTime).
bool callOutstanding();

// DBUS_SYSTEM_BUS_ADDRESS, or the standard socket.
std::string systemBusAddress();

} // namespace platform::timebus
