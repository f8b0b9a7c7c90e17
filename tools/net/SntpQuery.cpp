#include "tools/net/SntpQuery.h"

#include "tools/net/Machine.h"

#include <array>
#include <chrono>
#include <random>

namespace net {

namespace {

// How one request ended.
struct Exchange {
    enum class Kind { Answered, Refused, Silent, NotSent, Failed } kind = Kind::Silent;
    Evaluation evaluation; // when Answered
    std::string error;     // when Refused, NotSent or Failed: why
    std::string ignored;   // the last reply that answered no request of ours
};

// Sends one request and waits at most `waitMs` for its answer.
Exchange exchange(UdpSocket& s, int waitMs, std::mt19937_64& random) {
    Exchange x;
    // Bits far below the clock's resolution make each request's timestamp unguessable.
    const std::uint64_t transmit = toNtp(realTimeNs()) ^ (random() & 0x3ff);
    if (const std::string error = s.send(buildRequest(transmit)); !error.empty()) {
        x.kind = Exchange::Kind::NotSent;
        x.error = error;
        return x;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return x;
        const UdpSocket::Wait wait = s.waitForDatagram(int(left));
        if (wait == UdpSocket::Wait::Interrupted)
            continue;
        if (wait == UdpSocket::Wait::TimedOut)
            return x;
        std::array<std::uint8_t, 1024> reply;
        const UdpSocket::Received got = s.receive(reply);
        if (got.kind == UdpSocket::Received::Kind::Interrupted)
            continue;
        if (got.kind == UdpSocket::Received::Kind::Failed) {
            x.kind = Exchange::Kind::Failed;
            x.error = got.error;
            return x;
        }
        // The request's own bits name it; its time is when it left.
        Evaluation e = evaluateReply(std::span(reply.data(), got.size), transmit, s.sentAtNs(),
                                     got.arrivalNs, std::int64_t(waitMs) * 1000000);
        if (e.verdict == Verdict::NotOurs) {
            x.ignored = e.reason;
            continue;
        }
        x.kind =
            e.verdict == Verdict::Accepted ? Exchange::Kind::Answered : Exchange::Kind::Refused;
        x.error = e.reason;
        x.evaluation = std::move(e);
        return x;
    }
}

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
    std::string ignored;
    for (int attempt = 0; attempt < limits.tries && !r.ok; ++attempt) {
        Exchange x = exchange(s, limits.timeoutMs, random);
        switch (x.kind) {
        case Exchange::Kind::Answered:
            r.ok = true;
            r.evaluation = std::move(x.evaluation);
            break;
        case Exchange::Kind::Refused:
            r.error = where + ": " + x.error;
            finalAnswer = true;
            return r;
        case Exchange::Kind::NotSent:
            r.error = "cannot send to " + where + ": " + x.error;
            return r;
        case Exchange::Kind::Failed:
            r.error = "no time server answers at " + where + ": " + x.error;
            return r;
        case Exchange::Kind::Silent:
            if (!x.ignored.empty())
                ignored = x.ignored;
            break;
        }
    }
    if (!r.ok) {
        r.error = "no answer from " + where + " after " + std::to_string(limits.tries) +
                  (limits.tries == 1 ? " try" : " tries");
        if (!ignored.empty())
            r.error += " (" + ignored + ")";
        return r;
    }
    // The server answers: a few more exchanges, and the shortest round trip counts.
    for (int sample = 1; sample < limits.samples; ++sample) {
        Exchange x = exchange(s, limits.sampleWaitMs, random);
        if (x.kind != Exchange::Kind::Answered)
            break;
        if (x.evaluation.delayNs < r.evaluation.delayNs)
            r.evaluation = std::move(x.evaluation);
    }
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
