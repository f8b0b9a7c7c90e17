#pragma once
#include <functional>

namespace platform {

// Set once the process is being ended: every wait returns at once, and its caller
// returns without touching anything that is being torn down.
bool isEnding();
void setEnding(bool ending);

// Handles every event that is waiting now, without blocking.
void processMessages();

// Keeps the event loop turning until `done()` holds, blocking in the loop until the next
// event rather than spinning. `done` is tested before each wait. Returns false when the
// process started ending meanwhile.
bool waitUntil(const std::function<bool()>& done);

} // namespace platform
