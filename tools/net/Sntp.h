#pragma once
// Simple Network Time Protocol (RFC 4330) packets: building the client request and judging
// the server's reply. Pure functions, no I/O.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace net {

constexpr std::size_t PacketSize = 48;
// Seconds from 1900-01-01 (the NTP epoch) to 1970-01-01.
constexpr std::int64_t NtpEpochOffset = 2208988800;

// A 64-bit NTP timestamp: whole seconds in the upper half, the binary fraction in the lower.
std::uint64_t toNtp(std::int64_t unixNanoseconds);
// Back to nanoseconds since 1970. Seconds with the top bit set belong to 1968-2036, the
// others to the era that starts in 2036, so the protocol keeps working past its rollover.
std::int64_t fromNtp(std::uint64_t ntp);

// A version 4 client request carrying `transmit` as its transmit timestamp.
std::array<std::uint8_t, PacketSize> buildRequest(std::uint64_t transmit);

// The fields of a packet as they were sent.
struct Packet {
    int leap = 0; // 3: the server's clock is not synchronised
    int version = 0;
    int mode = 0;    // 4: server
    int stratum = 0; // 0: kiss-of-death, 1..15: synchronised, 16 and above: not valid
    int poll = 0;
    int precision = 0;
    std::uint32_t rootDelay = 0, rootDispersion = 0, referenceId = 0;
    std::uint64_t reference = 0, originate = 0, receive = 0, transmit = 0;
};

enum class Verdict {
    Accepted, // a usable answer to our request
    NotOurs,  // does not answer the request we sent (late, duplicated or forged): ignore it
    Refused,  // the server answered, but its answer cannot be used: stop asking
};

struct Evaluation {
    Verdict verdict = Verdict::Refused;
    std::string reason; // why it was not accepted
    Packet packet;      // as read, when the reply was long enough
    // When accepted: how far our clock is behind the server's, and the round trip less the
    // server's own processing time.
    std::int64_t offsetNs = 0;
    std::int64_t delayNs = 0;
};

// Judges `reply` to the request that carried `sentTransmit`, sent when our clock read `t1Ns`
// and answered when it read `t4Ns` (both nanoseconds since 1970). Besides the checks a client
// owes the server (its own request echoed; a server's mode; a version; a stratum of 1 to 15,
// 0 being a kiss-of-death; a synchronised clock; root delay and dispersion from 0 to below a
// second; a transmit timestamp), the four timestamps must agree with one another: receive and
// transmit non-zero, receive no later than transmit, and the round-trip delay from zero to
// below `maxDelayNs`, the time the request was allowed to take.
Evaluation evaluateReply(std::span<const std::uint8_t> reply, std::uint64_t sentTransmit,
                         std::int64_t t1Ns, std::int64_t t4Ns, std::int64_t maxDelayNs);

} // namespace net
