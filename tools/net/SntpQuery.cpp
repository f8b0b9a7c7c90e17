#include "tools/net/SntpQuery.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace net {

namespace {

std::string numericAddress(const addrinfo* ai) {
    char host[NI_MAXHOST] = "";
    if (getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) !=
        0)
        return "?";
    return host;
}

struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0)
            close(fd);
    }
};

// Reads one datagram into `into`. `arrivalNs` is our clock when the kernel received it, or,
// where the kernel gives no time, when it was read: the kernel's time leaves out how long this
// process took to wake up and read the answer, which on a busy machine can be most of a
// loopback round trip and would put half of it into the offset.
ssize_t receive(int fd, std::span<std::uint8_t> into, std::int64_t& arrivalNs) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec part{into.data(), into.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, 0);
    arrivalNs = realTimeNs();
    if (n < 0)
        return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            arrivalNs = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
    }
    return n;
}

// Asks one address. `finalAnswer` is set when the server answered in a way that asking
// again would not change.
QueryResult askAddress(const addrinfo* ai, std::uint16_t port, const Limits& limits,
                       std::mt19937_64& random, bool& finalAnswer) {
    QueryResult r;
    r.address = numericAddress(ai);
    const std::string where = r.address + " port " + std::to_string(port);
    Socket s;
    s.fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    // Connected, so only that address can answer and a closed port is reported at once.
    if (s.fd < 0 || connect(s.fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        r.error = "cannot reach " + where + ": " + std::strerror(errno);
        return r;
    }
    const int on = 1;
    setsockopt(s.fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on); // without it: read times
    std::string ignored; // the last reply that answered no request of ours
    for (int attempt = 0; attempt < limits.tries; ++attempt) {
        const std::int64_t t1 = realTimeNs();
        // Bits far below the clock's resolution make each request's timestamp unguessable.
        const std::uint64_t transmit = toNtp(t1) ^ (random() & 0x3ff);
        const auto request = buildRequest(transmit);
        if (send(s.fd, request.data(), request.size(), 0) < 0) {
            r.error = "cannot send to " + where + ": " + std::strerror(errno);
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
            pollfd pfd{s.fd, POLLIN, 0};
            const int ready = poll(&pfd, 1, int(left));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            std::array<std::uint8_t, 1024> reply;
            std::int64_t t4 = 0;
            const ssize_t n = receive(s.fd, reply, t4);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                r.error = "no time server answers at " + where + ": " + std::strerror(errno);
                return r;
            }
            Evaluation e = evaluateReply(std::span(reply.data(), std::size_t(n)), transmit, t1, t4,
                                         std::int64_t(limits.timeoutMs) * 1000000);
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

std::int64_t realTimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QueryResult query(const std::string& server, std::uint16_t port, const Limits& limits) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        QueryResult r;
        r.error = "cannot find the server " + server + ": " +
                  (rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
        return r;
    }
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed());
    QueryResult last;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        bool finalAnswer = false;
        last = askAddress(ai, port, limits, random, finalAnswer);
        if (last.ok || finalAnswer)
            break;
    }
    freeaddrinfo(list);
    if (!last.ok && last.error.empty())
        last.error = "the server " + server + " has no address";
    return last;
}

} // namespace net
