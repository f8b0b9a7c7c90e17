// The NTP reply check on any datagram, answering a request sent at any time the protocol can
// carry.
#include "FuzzSupport.h"
#include "tools/net/Sntp.h"

#include <fuzzer/FuzzedDataProvider.h>

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Our clock lies between 1970 and the end of the second era the timestamps reach; the
    // answer comes within a few seconds.
    const std::int64_t t1 = in.ConsumeIntegralInRange<std::int64_t>(0, 4'200'000'000'000'000'000);
    const std::int64_t t4 = t1 + in.ConsumeIntegralInRange<std::int64_t>(0, 10'000'000'000);
    const std::int64_t maxDelay = in.ConsumeIntegralInRange<std::int64_t>(1, 10'000'000'000);
    const bool echoes = in.ConsumeBool();
    const std::uint64_t sent = in.ConsumeIntegral<std::uint64_t>();
    std::vector<std::uint8_t> reply = in.ConsumeRemainingBytes<std::uint8_t>();
    if (echoes && reply.size() >= net::PacketSize) // mostly get past the originate check
        for (int i = 0; i < 8; ++i)
            reply[24 + i] = std::uint8_t(sent >> (56 - 8 * i));

    const net::Evaluation e = net::evaluateReply(reply, sent, t1, t4, maxDelay);
    if (e.verdict == net::Verdict::Accepted) {
        const net::Packet& p = e.packet;
        check(reply.size() >= net::PacketSize, "a short reply is never accepted");
        check(p.originate == sent, "an accepted reply answers our request");
        check(p.mode == 4 && p.version != 0 && p.stratum >= 1 && p.stratum <= 15 && p.leap != 3 &&
                  p.transmit != 0 && p.receive != 0,
              "an accepted reply passed every check");
        check(p.rootDelay < 0x10000 && p.rootDispersion < 0x10000,
              "an accepted reply's root delay and dispersion are below a second");
        check(net::fromNtp(p.receive) <= net::fromNtp(p.transmit),
              "an accepted reply was received before it was sent");
        check(e.delayNs >= 0 && e.delayNs < maxDelay,
              "an accepted reply's delay lies from zero to below the time-out");
        check(e.reason.empty(), "an accepted reply has no reason against it");
    } else {
        check(!e.reason.empty(), "a reply that is not accepted says why");
    }
    return 0;
}
