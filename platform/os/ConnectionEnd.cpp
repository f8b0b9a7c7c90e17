#include "platform/os/ConnectionEnd.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

ConnectionEnd::ConnectionEnd(std::intptr_t socket) {
    if (socket >= 0)
        own_ = fcntl(int(socket), F_DUPFD_CLOEXEC, 0);
}

ConnectionEnd::~ConnectionEnd() {
    if (own_ >= 0)
        close(int(own_));
}

// A reset takes the connection straight to CLOSED; the peer's close leaves it waiting for
// ours (CLOSE-WAIT), which cannot come while this descriptor holds it open.
bool ConnectionEnd::wasReset() const {
    if (own_ < 0)
        return false;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(int(own_), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

} // namespace platform
