#pragma once
// Asking a named server for the time over UDP (SNTP): a short burst of exchanges, of which the
// one with the shortest round trip counts.
#include "tools/net/Machine.h"
#include "tools/net/Sntp.h"

#include <cstdint>
#include <string>

namespace net {

struct Limits {
    int tries = 3;        // requests per address before it counts as silent
    int timeoutMs = 2000; // how long each request waits for its answer
    // Exchanges once the server has answered, the first included. The answer that took the
    // shortest round trip counts: any time spent on one leg alone (a process or a packet held
    // up, the kernel's first timestamp taken late) moves the offset by half of it.
    int samples = 4;
    int sampleWaitMs = 500; // how long each exchange after the first waits
};

struct QueryResult {
    bool ok = false;
    std::string error;     // why there is no usable answer
    std::string address;   // the numeric address that answered (or was tried last)
    Evaluation evaluation; // the accepted answer, when ok
};

// Resolves `server` (IPv4 or IPv6), then asks each of its addresses in turn until one gives
// a usable answer, and asks that one up to `samples` - 1 times more, one request after the
// other's answer. An exchange after the first that goes unanswered or is refused (a server
// limiting its clients' rate) ends the burst with the answers there are. Takes at most
// tries x timeout for each address, and sampleWait for each further exchange.
QueryResult query(const std::string& server, std::uint16_t port, const Limits& limits = {});

} // namespace net
