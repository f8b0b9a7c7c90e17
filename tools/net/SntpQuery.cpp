#include "tools/net/SntpQuery.h"

#include "tools/net/Machine.h"

#include <array>
#include <chrono>
#include <random>

namespace net {

namespace {

// Asks one address. `finalAnswer` is set when the server answered in a way that asking
// again would not change.
QueryResult askAddress(const Endpoint& to, std::uint16_t port, const Limits& limits,
                       std::mt19937_64& random, bool& finalAnswer) {
    QueryResult r;
    r.address = to.numeric;
    const std::string where = r.address + " port " + std::to_string(port);
    UdpSocket s;
    if (const std::string error = s.connect(to); !error.empty()) {
        r.error = "cannot reach " + where + ": " + error;
        return r;
    }
    std::string ignored; // the last reply that answered no request of ours
    for (int attempt = 0; attempt < limits.tries; ++attempt) {
        const std::int64_t t1 = realTimeNs();
        // Bits far below the clock's resolution make each request's timestamp unguessable.
        const std::uint64_t transmit = toNtp(t1) ^ (random() & 0x3ff);
        const auto request = buildRequest(transmit);
        if (const std::string error = s.send(request); !error.empty()) {
            r.error = "cannot send to " + where + ": " + error;
            return r;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            const UdpSocket::Wait wait = s.waitForDatagram(int(left));
            if (wait == UdpSocket::Wait::Interrupted)
                continue;
            if (wait == UdpSocket::Wait::TimedOut)
                break;
            std::array<std::uint8_t, 1024> reply;
            const UdpSocket::Received got = s.receive(reply);
            const std::int64_t t4 = got.arrivalNs;
            if (got.kind == UdpSocket::Received::Kind::Interrupted)
                continue;
            if (got.kind == UdpSocket::Received::Kind::Failed) {
                r.error = "no time server answers at " + where + ": " + got.error;
                return r;
            }
            // The request's own bits name it; its time is when it left.
            Evaluation e = evaluateReply(std::span(reply.data(), got.size), transmit, s.sentAtNs(),
                                         t4, std::int64_t(limits.timeoutMs) * 1000000);
            if (e.verdict == Verdict::NotOurs) {
                ignored = e.reason;
                continue;
            }
            if (e.verdict == Verdict::Refused) {
                r.error = where + ": " + e.reason;
                finalAnswer = true;
                return r;
            }
            r.ok = true;
            r.evaluation = std::move(e);
            return r;
        }
    }
    r.error = "no answer from " + where + " after " + std::to_string(limits.tries) +
              (limits.tries == 1 ? " try" : " tries");
    if (!ignored.empty())
        r.error += " (" + ignored + ")";
    return r;
}

} // namespace

QueryResult query(const std::string& server, std::uint16_t port, const Limits& limits) {
    std::string error;
    const std::vector<Endpoint> addresses = resolve(server, port, error);
    if (!error.empty()) {
        QueryResult r;
        r.error = "cannot find the server " + server + ": " + error;
        return r;
    }
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed());
    QueryResult last;
    for (const Endpoint& to : addresses) {
        bool finalAnswer = false;
        last = askAddress(to, port, limits, random, finalAnswer);
        if (last.ok || finalAnswer)
            break;
    }
    if (!last.ok && last.error.empty())
        last.error = "the server " + server + " has no address";
    return last;
}

} // namespace net
