/*
 * Converts between Unix nanoseconds and NTP timestamps, builds the client's request and judges the
 * reply. The transmit value given to buildRequest() must also be given to evaluateReply(), which
 * looks for it in the reply's originate field. evaluateReply() decodes the packet, returns with a
 * reason at the first check that fails, and computes the clock offset only for a reply that passes
 * them all. The functions work on their arguments alone and share no changing state.
 */
#include "tools/net/Sntp.h"

#include <cstdio>

namespace net {

namespace {

constexpr std::int64_t NsPerSecond = 1000000000;
// An NTP timestamp has 32 bits for the seconds, which wrap after this many; one such span is an
// era.
constexpr std::int64_t EraSeconds = std::int64_t(1) << 32;

// Network byte order, highest byte first. The caller makes sure that four bytes exist from `at`
// on, as evaluateReply() does by checking the length.
std::uint32_t read32(std::span<const std::uint8_t> p, std::size_t at) {
    return std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 |
           std::uint32_t(p[at + 2]) << 8 | std::uint32_t(p[at + 3]);
}

std::uint64_t read64(std::span<const std::uint8_t> p, std::size_t at) {
    return std::uint64_t(read32(p, at)) << 32 | read32(p, at + 4);
}

void write64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = std::uint8_t(v & 0xff);
}

// The four letters of a kiss code, with anything unprintable shown as '?'.
std::string kissCode(std::uint32_t id) {
    // 0x52415445 gives "RATE"; zero bytes are dropped, so a shorter code comes out without
    // padding.
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((id >> shift) & 0xff);
        if (c == '\0')
            continue;
        code += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return code;
}

// A root delay or dispersion: seconds as a signed 16.16 fixed-point number.
std::string shortSeconds(std::uint32_t value) {
    char text[32];
    // 0x00008000 gives "0.500"; through the signed cast 0xFFFF8000 gives "-0.500".
    std::snprintf(text, sizeof text, "%.3f", double(std::int32_t(value)) / 65536.0);
    return text;
}

std::string milliseconds(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", double(ns) / 1e6);
    return text;
}

} // namespace

std::uint64_t toNtp(std::int64_t unixNanoseconds) {
    std::int64_t secs = unixNanoseconds / NsPerSecond;
    std::int64_t ns = unixNanoseconds % NsPerSecond;
    // Made non-negative for the unsigned shift below: -1 ns becomes second -1 and 999999999 ns.
    if (ns < 0) {
        ns += NsPerSecond;
        --secs;
    }
    const auto ntpSecs = std::uint32_t(std::uint64_t(secs + NtpEpochOffset)); // wraps per era
    // `ns` is below 2^30, so the shift fits in 64 bits; half a second gives 0x80000000.
    const auto fraction = std::uint32_t((std::uint64_t(ns) << 32) / NsPerSecond);
    return std::uint64_t(ntpSecs) << 32 | fraction;
}

std::int64_t fromNtp(std::uint64_t ntp) {
    const auto ntpSecs = std::uint32_t(ntp >> 32);
    const auto fraction = std::uint32_t(ntp);
    std::int64_t secs = std::int64_t(ntpSecs) - NtpEpochOffset;
    // A clear top bit is read as the era that begins in 2036, a set one as the era begun in 1900,
    // so results lie between 1968 and 2104.
    if (!(ntpSecs & 0x80000000u))
        secs += EraSeconds;
    // Rounded to the nearest nanosecond, so that toNtp and fromNtp agree.
    const std::int64_t ns =
        std::int64_t((std::uint64_t(fraction) * NsPerSecond + (1u << 31)) >> 32);
    // Rounding can make `ns` a full 1000000000 (fraction 0xFFFFFFFF), which this sum carries into
    // the next second.
    return secs * NsPerSecond + ns;
}

std::array<std::uint8_t, PacketSize> buildRequest(std::uint64_t transmit) {
    std::array<std::uint8_t, PacketSize> p{};
    p[0] = 0 << 6 | 4 << 3 | 3; // no leap warning, version 4, client
    // A server copies these eight bytes into the originate field, at byte 24 of its reply.
    write64(p.data() + 40, transmit);
    return p;
}

Evaluation evaluateReply(std::span<const std::uint8_t> reply, std::uint64_t sentTransmit,
                         std::int64_t t1Ns, std::int64_t t4Ns, std::int64_t maxDelayNs) {
    Evaluation e;
    if (reply.size() < PacketSize) {
        e.reason = "the reply is too short (" + std::to_string(reply.size()) + " bytes, at least " +
                   std::to_string(PacketSize) + " expected)";
        return e;
    }
    // Filled in before the checks, so that a refused reply still shows what it held. A first byte
    // of 0x24 gives leap 0, version 4, mode 4.
    Packet& p = e.packet;
    p.leap = reply[0] >> 6;
    p.version = reply[0] >> 3 & 7;
    p.mode = reply[0] & 7;
    p.stratum = reply[1];
    p.poll = std::int8_t(reply[2]);
    p.precision = std::int8_t(reply[3]);
    p.rootDelay = read32(reply, 4);
    p.rootDispersion = read32(reply, 8);
    p.referenceId = read32(reply, 12);
    p.reference = read64(reply, 16);
    p.originate = read64(reply, 24);
    p.receive = read64(reply, 32);
    p.transmit = read64(reply, 40);

    // Anything that does not echo our request is not an answer to it, whatever it says.
    if (p.originate != sentTransmit) {
        e.verdict = Verdict::NotOurs;
        e.reason = "the reply does not answer our request (its originate timestamp differs)";
        return e;
    }
    if (p.mode != 4) {
        e.reason = "the reply is not from a server (mode " + std::to_string(p.mode) + ")";
        return e;
    }
    if (p.version == 0) {
        e.reason = "the reply carries no version number";
        return e;
    }
    if (p.stratum == 0) {
        e.reason =
            "the server refused to answer (kiss-of-death \"" + kissCode(p.referenceId) + "\")";
        return e;
    }
    if (p.stratum > 15) {
        e.reason = "the server sent stratum " + std::to_string(p.stratum) + ", which is not valid";
        return e;
    }
    if (p.leap == 3) {
        e.reason = "the server's clock is not synchronised";
        return e;
    }
    // A server that lost its own reference long ago says so here; one second is "infinity".
    if (std::int32_t(p.rootDelay) < 0 || p.rootDelay >= 0x10000) {
        e.reason = "the server's root delay of " + shortSeconds(p.rootDelay) +
                   " s is not from 0 to below 1 s";
        return e;
    }
    if (std::int32_t(p.rootDispersion) < 0 || p.rootDispersion >= 0x10000) {
        e.reason = "the server's root dispersion of " + shortSeconds(p.rootDispersion) +
                   " s is not from 0 to below 1 s";
        return e;
    }
    // Zero has to be caught before the conversion: fromNtp() would make it a moment in 2036.
    if (p.transmit == 0) {
        e.reason = "the reply carries no transmit timestamp";
        return e;
    }
    if (p.receive == 0) {
        e.reason = "the reply carries no receive timestamp";
        return e;
    }

    const std::int64_t t2 = fromNtp(p.receive);
    const std::int64_t t3 = fromNtp(p.transmit);
    if (t2 > t3) {
        e.reason = "the server says it sent its reply " + milliseconds(t2 - t3) +
                   " before it received our request";
        return e;
    }
    // The whole round trip less the time the server held the request. In ms, t1 = 0, t2 = 60, t3 =
    // 61 and t4 = 21 give 21 - 1 = 20.
    const std::int64_t delay = (t4Ns - t1Ns) - (t3 - t2);
    if (delay < 0) {
        e.reason = "the round-trip delay comes out negative (" + milliseconds(delay) +
                   "): the server's timestamps do not fit our own";
        return e;
    }
    if (delay >= maxDelayNs) {
        e.reason = "the round-trip delay of " + milliseconds(delay) + " is not below the " +
                   milliseconds(maxDelayNs) + " a request may take";
        return e;
    }
    e.verdict = Verdict::Accepted;
    // With the same numbers (60 + 40) / 2 = 50: positive when the server is ahead. Unequal paths
    // there and back can shift this by up to half the delay, which is why the delay is limited
    // above.
    e.offsetNs = ((t2 - t1Ns) + (t3 - t4Ns)) / 2;
    e.delayNs = delay;
    return e;
}

} // namespace net
