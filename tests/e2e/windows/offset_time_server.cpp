// A time server on 127.0.0.1 whose clock is this machine's moved by a whole number of seconds:
// what the Windows tests set the clock from when it must be refused (Wine refuses a step of a
// second or more). Answers every request as a synchronised stratum 2 server would, prints its
// port once it listens, and ends by itself after LIFETIME seconds.
//   tivanel_offset_time_server PORT OFFSET_SECONDS [LIFETIME]   (PORT 0: a free one)
#include "tools/net/Machine.h"
#include "tools/net/Sntp.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: tivanel_offset_time_server PORT OFFSET_SECONDS [LIFETIME]\n", stderr);
        return 2;
    }
    const long long offset = std::atoll(argv[2]);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::seconds(argc > 3 ? std::atoi(argv[3]) : 120);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(std::atoi(argv[1])));
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("tivanel_offset_time_server");
        return 1;
    }
    std::printf("%u\n", unsigned(ntohs(a.sin_port)));
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        std::array<std::uint8_t, 1024> request;
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(fd, request.data(), request.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < ssize_t(net::PacketSize))
            continue;
        std::array<std::uint8_t, net::PacketSize> reply{};
        reply[0] = 0 << 6 | 4 << 3 | 4; // no leap warning, version 4, server
        reply[1] = 2;                   // stratum
        std::copy(request.begin() + 40, request.begin() + 48, reply.begin() + 24); // originate
        const std::uint64_t now = net::toNtp(net::realTimeNs() + offset * 1000000000);
        for (int i = 0; i < 8; ++i) // reference, receive and transmit
            reply[16 + i] = reply[32 + i] = reply[40 + i] = std::uint8_t(now >> (56 - 8 * i));
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
    close(fd);
    return 0;
}
