#pragma once
// What net needs from the system it runs on, one implementation for each (MachinePosix.cpp,
// MachineWindows.cpp): the clock's reading and the local time, whether a person is at the
// terminal, the server's addresses and a UDP socket.
#include "platform/text/LocalTime.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

// Our clock now, nanoseconds since 1970.
std::int64_t realTimeNs();

// The local wall-clock time at `unixNs` (nanoseconds since 1970, UTC).
platform::LocalDateTime localTimeAt(std::int64_t unixNs);

// Whether standard input is a terminal, where a person may take their time to answer.
bool inputIsTerminal();

// One address of a server, as the system's resolver gave it.
struct Endpoint {
    int family = 0, socketType = 0, protocol = 0;
    std::vector<std::uint8_t> address; // the system's socket address, as many bytes as it has
    std::string numeric;               // "127.0.0.1", "::1"
};

// The addresses of `server` (a name, IPv4 or IPv6) for UDP `port`, in the resolver's order;
// none, with the reason in `error`, when it cannot be found.
std::vector<Endpoint> resolve(const std::string& server, std::uint16_t port, std::string& error);

// A UDP socket connected to one address, so that only that address can answer and a closed
// port is reported at once. Errors are the system's own texts.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Empty on success, otherwise why not.
    std::string connect(const Endpoint& to);
    std::string send(std::span<const std::uint8_t> datagram);
    // Our clock when the last datagram sent left: the kernel's time where the system gives it,
    // otherwise just before it was handed to the system. The kernel's leaves out the system
    // call and the stack on the way out, which would count as the request's path alone and
    // move the offset by half of it.
    std::int64_t sentAtNs();

    enum class Wait { Ready, Interrupted, TimedOut };
    // Waits at most `timeoutMs` for a datagram to read (Interrupted: ask again).
    Wait waitForDatagram(int timeoutMs);

    struct Received {
        enum class Kind { Datagram, Interrupted, Failed } kind = Kind::Failed;
        std::size_t size = 0; // of the datagram, cut to the buffer
        std::string error;    // when Failed
        // Our clock when the datagram arrived: the kernel's time where the system gives it,
        // otherwise when it was read. The kernel's leaves out how long this process took to
        // wake up and read it, which on a busy machine can be most of a loopback round trip
        // and would put half of it into the offset.
        std::int64_t arrivalNs = 0;
    };
    Received receive(std::span<std::uint8_t> buffer);

private:
    // Reads the kernel's time of the last send from the socket's error queue, if it is there;
    // false when the queue held nothing.
    bool takeSentTime();

    std::intptr_t handle_ = -1;
    std::uint32_t sends_ = 0;       // datagrams sent, which numbers the kernel's send times
    std::int64_t sentNs_ = 0;       // our clock just before the last send
    std::int64_t kernelSentNs_ = 0; // the kernel's time of the last send, 0 until known
};

} // namespace net
