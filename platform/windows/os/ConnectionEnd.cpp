// How a TCP connection ended, on Windows. The connection's state cannot be read through a
// second handle here, so a reset by the peer reads as its orderly close: the page is then
// judged by what arrived (a cut body still fails the run, as its length or its end tells).
#include "platform/os/ConnectionEnd.h"

namespace platform {

ConnectionEnd::ConnectionEnd(std::intptr_t) {}

ConnectionEnd::~ConnectionEnd() = default;

bool ConnectionEnd::wasReset() const {
    return false;
}

} // namespace platform
