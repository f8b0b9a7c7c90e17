#pragma once
// One SNTP exchange over UDP with a named server.
#include "tools/net/Machine.h"
#include "tools/net/Sntp.h"

#include <cstdint>
#include <string>

namespace net {

struct Limits {
    int tries = 3;        // requests per address before it counts as silent
    int timeoutMs = 2000; // how long each request waits for its answer
};

struct QueryResult {
    bool ok = false;
    std::string error;     // why there is no usable answer
    std::string address;   // the numeric address that answered (or was tried last)
    Evaluation evaluation; // the accepted answer, when ok
};

// Resolves `server` (IPv4 or IPv6), then asks each of its addresses in turn until one gives
// a usable answer. Takes at most tries x timeout for each address.
QueryResult query(const std::string& server, std::uint16_t port, const Limits& limits = {});

} // namespace net
