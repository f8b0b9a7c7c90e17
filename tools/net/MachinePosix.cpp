/*
 * Reads the clock, resolves server names and exchanges UDP datagrams through POSIX and Linux
 * calls. resolve() yields Endpoints, connect() opens a socket to one of them and asks the kernel
 * for timestamps, then send(), waitForDatagram() and receive() carry the exchange. Send times come
 * back through the socket's error queue, which takeSentTime() empties; arrival times come with the
 * datagram itself. Where the kernel gives no time, a realTimeNs() reading stands in.
 */
#include "tools/net/Machine.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace net {

std::int64_t realTimeNs() {
    timespec ts{};
    // The kernel's software timestamps are on this clock too, so the two kinds of time can stand
    // in for each other.
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

platform::LocalDateTime localTimeAt(std::int64_t unixNs) {
    std::int64_t secs = unixNs / 1000000000;
    std::int64_t ns = unixNs % 1000000000;
    // Division truncates towards zero, so a moment before 1970 leaves a negative remainder: -1 ns
    // becomes second -1 with 999999999 ns, which gives 999 ms.
    if (ns < 0) {
        ns += 1000000000;
        --secs;
    }
    const std::time_t t = std::time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,       tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     int(ns / 1000000)};
}

bool inputIsTerminal() {
    return isatty(STDIN_FILENO);
}

std::vector<Endpoint> resolve(const std::string& server, std::uint16_t port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        // With EAI_SYSTEM the reason is in errno; the other codes have texts of their own.
        error = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return {};
    }
    std::vector<Endpoint> found;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        Endpoint e{ai->ai_family, ai->ai_socktype, ai->ai_protocol, {}, "?"};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ai->ai_addr);
        // Copied, since freeaddrinfo() below frees the list these bytes lie in.
        e.address.assign(bytes, bytes + ai->ai_addrlen);
        char host[NI_MAXHOST] = "";
        if (getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            e.numeric = host;
        found.push_back(std::move(e));
    }
    freeaddrinfo(list);
    return found;
}

UdpSocket::~UdpSocket() {
    if (handle_ >= 0)
        close(int(handle_));
}

std::string UdpSocket::connect(const Endpoint& to) {
    // If connecting fails, the opened socket stays in handle_ and the destructor closes it.
    handle_ = socket(to.family, to.socketType | SOCK_CLOEXEC, to.protocol);
    if (handle_ < 0 || ::connect(int(handle_), reinterpret_cast<const sockaddr*>(to.address.data()),
                                 socklen_t(to.address.size())) != 0)
        return std::strerror(errno);
    const int on = 1; // without it, arrival times are read times
    // The results of both options go unchecked: without them the times taken in this process are
    // used.
    setsockopt(int(handle_), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // The kernel's time of each send, numbered, without the datagram back: without it, send
    // times are taken before the system call.
    const int stamps = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE |
                       SOF_TIMESTAMPING_OPT_ID | SOF_TIMESTAMPING_OPT_TSONLY;
    setsockopt(int(handle_), SOL_SOCKET, SO_TIMESTAMPING, &stamps, sizeof stamps);
    return {};
}

std::string UdpSocket::send(std::span<const std::uint8_t> datagram) {
    // Cleared first, or sentAtNs() could return the previous datagram's kernel time for this one.
    kernelSentNs_ = 0;
    sentNs_ = realTimeNs();
    if (::send(int(handle_), datagram.data(), datagram.size(), 0) < 0)
        return std::strerror(errno);
    ++sends_;
    takeSentTime(); // most systems stamp it before the call returns
    return {};
}

std::int64_t UdpSocket::sentAtNs() {
    // The stamp may have reached the queue only after send() looked for it.
    if (kernelSentNs_ == 0)
        takeSentTime();
    return kernelSentNs_ != 0 ? kernelSentNs_ : sentNs_;
}

bool UdpSocket::takeSentTime() {
    bool any = false;
    for (;;) {
        alignas(cmsghdr) char control[512];
        msghdr message{};
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Each turn takes one message off the queue; a failing read is the normal end, once the
        // queue is empty.
        if (recvmsg(int(handle_), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return any;
        any = true;
        // The time and the number of the send come in separate control entries, so both are
        // gathered before they are judged together.
        std::int64_t stamp = 0;
        bool lastSend = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
                scm_timestamping found{};
                std::memcpy(&found, CMSG_DATA(c), sizeof found);
                stamp = std::int64_t(found.ts[0].tv_sec) * 1000000000 + found.ts[0].tv_nsec;
            } else if (c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
                // The third send has number 2 while sends_ is 3, so 2 + 1 matches.
                sock_extended_err info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                // The kernel numbers sends from 0: an earlier request's time is not this one's.
                lastSend =
                    info.ee_origin == SO_EE_ORIGIN_TIMESTAMPING && info.ee_data + 1 == sends_;
            }
        }
        if (lastSend && stamp != 0)
            kernelSentNs_ = stamp;
    }
}

UdpSocket::Wait UdpSocket::waitForDatagram(int timeoutMs) {
    pollfd pfd{int(handle_), POLLIN, 0};
    const int ready = poll(&pfd, 1, timeoutMs);
    if (ready < 0 && errno == EINTR)
        return Wait::Interrupted;
    // A failure of poll() other than an interruption counts as a timeout too.
    if (ready <= 0)
        return Wait::TimedOut;
    // Only the error queue: a send time arrived late, which is read and waited past. Anything
    // else there (an error the server's host sent back) is for receive() to report.
    if (!(pfd.revents & POLLIN) && takeSentTime())
        return Wait::Interrupted;
    return Wait::Ready;
}

UdpSocket::Received UdpSocket::receive(std::span<std::uint8_t> buffer) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Without flags this read can block, so waitForDatagram() should have returned Ready first.
    const ssize_t n = recvmsg(int(handle_), &message, 0);
    if (n >= 0) {
        // The time of reading goes in first and is replaced if the control data holds the
        // kernel's.
        Received got{Received::Kind::Datagram, std::size_t(n), {}, realTimeNs()};
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts{};
                std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                got.arrivalNs = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
            }
        }
        return got;
    }
    // Nothing was read, but the socket has not failed: the caller can wait again.
    if (errno == EINTR || errno == EAGAIN)
        return {Received::Kind::Interrupted, 0, {}};
    return {Received::Kind::Failed, 0, std::strerror(errno)};
}

} // namespace net
