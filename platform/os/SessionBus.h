#pragma once
// The desktop session's message bus, asked once at start with a bound of our own. The toolkit
// joins that bus from the GUI thread with no time-out of its own (accessibility, the tray,
// notifications): a bus that takes the connection and never answers would hold the program for
// ever. Such a bus is set aside for the whole process before the toolkit reaches for it.
#include <string>

namespace platform::sessionbus {

// The address the bus library would join: $DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in
// $XDG_RUNTIME_DIR when there is one; empty when neither.
std::string address();

enum class Probe {
    Answers, // the bus took us in (it answered the hello) within the bound
    Fails,   // joining failed at once (nothing there, refused, not D-Bus): no one waits on it
    Silent,  // the bus took the connection and said nothing within the bound
};

// Joins the bus at `address` (D-Bus address syntax) and waits for its hello answer, at most
// `timeoutMs` for everything; the connection is then closed without a flush.
Probe probe(const std::string& address, int timeoutMs);

// When the session bus is Silent within `timeoutMs`, points this process (and what it starts)
// at an address that fails at once, so that nothing here waits on that bus; says so by
// returning true.
bool setAsideIfSilent(int timeoutMs);

} // namespace platform::sessionbus
