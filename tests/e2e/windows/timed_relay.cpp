// A relay on 127.0.0.1 that passes each connection's first request on to a local web server
// at a chosen moment within a second, then carries the bytes both ways as they come. The
// Windows tests put it in front of tivanel-timepage: the page (whole seconds) is then read
// MILLISECONDS into its second, so the clock the program sets from it (the page plus one
// second) lands a known fraction of a second from the true time.
//   tivanel_timed_relay LISTEN_PORT SERVER_PORT MILLISECONDS [LIFETIME]
// One connection at a time; ends by itself after LIFETIME seconds (default 300).
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    return a;
}

// Sleeps until the wall clock is `ms` milliseconds into a second (this one or the next).
void waitForMoment(int ms) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int into = int(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds((ms - into + 1000) % 1000));
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void relay(int client, int serverPort, int ms) {
    // The request's head, complete (a GET has no body), within five seconds.
    std::string head;
    const auto headDue = Clock::now() + std::chrono::seconds(5);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{client, POLLIN, 0};
        if (Clock::now() >= headDue || poll(&p, 1, 100) < 0)
            return;
        if (!p.revents)
            continue;
        std::array<char, 4096> buffer;
        const ssize_t n = read(client, buffer.data(), buffer.size());
        if (n <= 0)
            return;
        head.append(buffer.data(), std::size_t(n));
    }
    waitForMoment(ms);
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(serverPort);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        !writeAll(server, head.data(), head.size())) {
        close(server);
        return;
    }
    // Both ways until either side closes or nothing moves for ten seconds.
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (poll(p, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents)
                continue;
            std::array<char, 4096> buffer;
            const ssize_t n = read(p[i].fd, buffer.data(), buffer.size());
            if (n <= 0 || !writeAll(p[1 - i].fd, buffer.data(), std::size_t(n))) {
                close(server);
                return;
            }
        }
    }
    close(server);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fputs("usage: tivanel_timed_relay LISTEN_PORT SERVER_PORT MILLISECONDS [LIFETIME]\n",
                   stderr);
        return 2;
    }
    const int serverPort = std::atoi(argv[2]), ms = std::atoi(argv[3]) % 1000;
    const auto end = Clock::now() + std::chrono::seconds(argc > 4 ? std::atoi(argv[4]) : 300);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in at = loopback(std::atoi(argv[1]));
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        listen(listener, 16) != 0) {
        std::perror("tivanel_timed_relay");
        return 1;
    }
    while (Clock::now() < end) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        relay(client, serverPort, ms);
        close(client);
    }
    return 0;
}
