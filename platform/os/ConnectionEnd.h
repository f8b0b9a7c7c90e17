#pragma once
#include <cstdint>

namespace platform {

// How a TCP connection ended, asked of the connection itself. Qt reports a reset by the peer
// as the peer's orderly close, and closes its descriptor before it tells; so this holds a
// descriptor of its own on the connection, taken once it is made, and reads the connection's
// state through it when asked. The connection stays open until this lets go too.
class ConnectionEnd {
public:
    ConnectionEnd() = default;
    // Watches the connected socket `socket` (a descriptor of the system's); nothing when it is
    // not one.
    explicit ConnectionEnd(std::intptr_t socket);
    ~ConnectionEnd();
    ConnectionEnd(const ConnectionEnd&) = delete;
    ConnectionEnd& operator=(const ConnectionEnd&) = delete;

    // True when the peer reset the connection; false after its orderly close, while it is
    // open, and when nothing is watched.
    bool wasReset() const;

private:
    std::intptr_t own_ = -1;
};

} // namespace platform
