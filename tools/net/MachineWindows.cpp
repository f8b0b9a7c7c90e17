#include "tools/net/Machine.h"

#include "platform/windows/os/WindowsText.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace net {

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; this many of them lie before 1970.
constexpr std::int64_t UnixEpochIn100ns = 116444736000000000;

std::string socketError() {
    return platform::systemErrorText(DWORD(WSAGetLastError()));
}

// Winsock is started once, before the first name is looked up, and stays up until the end.
bool winsockStarted(std::string& error) {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        error = "the network cannot be used: " + platform::systemErrorText(DWORD(started));
    return started == 0;
}

SOCKET socketOf(std::intptr_t handle) {
    return SOCKET(handle);
}

// A refusal that came back for an earlier datagram (a closed port), if any.
int pendingError(SOCKET s) {
    int code = 0;
    int size = sizeof code;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0)
        return WSAGetLastError();
    return code;
}

} // namespace

std::int64_t realTimeNs() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    const std::int64_t ticks =
        std::int64_t(ULARGE_INTEGER{{ft.dwLowDateTime, ft.dwHighDateTime}}.QuadPart);
    return (ticks - UnixEpochIn100ns) * 100;
}

platform::LocalDateTime localTimeAt(std::int64_t unixNs) {
    std::int64_t ticks = unixNs / 100;
    if (unixNs % 100 < 0)
        --ticks; // towards the earlier moment, as a clock reads
    ULARGE_INTEGER u;
    u.QuadPart = std::uint64_t(ticks + UnixEpochIn100ns);
    const FILETIME ft{u.LowPart, u.HighPart};
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        local = utc; // no zone to be had: the time as it is in UTC
    return {local.wYear,   local.wMonth,  local.wDay,         local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds};
}

bool inputIsTerminal() {
    return GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_CHAR;
}

std::vector<Endpoint> resolve(const std::string& server, std::uint16_t port, std::string& error) {
    if (!winsockStarted(error))
        return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(server.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        error = platform::systemErrorText(DWORD(rc));
        return {};
    }
    std::vector<Endpoint> found;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        Endpoint e{ai->ai_family, ai->ai_socktype, ai->ai_protocol, {}, "?"};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ai->ai_addr);
        e.address.assign(bytes, bytes + ai->ai_addrlen);
        char host[NI_MAXHOST] = "";
        if (getnameinfo(ai->ai_addr, socklen_t(ai->ai_addrlen), host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) == 0)
            e.numeric = host;
        found.push_back(std::move(e));
    }
    freeaddrinfo(list);
    return found;
}

UdpSocket::~UdpSocket() {
    if (socketOf(handle_) != INVALID_SOCKET)
        closesocket(socketOf(handle_));
}

std::string UdpSocket::connect(const Endpoint& to) {
    // Not inherited: a program started meanwhile must not keep the port.
    const SOCKET s = WSASocketW(to.family, to.socketType, to.protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return socketError();
    handle_ = std::intptr_t(s);
    // Never blocking: a read that finds nothing reports the refusal kept as the socket's error.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
        return socketError();
    if (::connect(s, reinterpret_cast<const sockaddr*>(to.address.data()),
                  int(to.address.size())) != 0)
        return socketError();
    return {};
}

std::string UdpSocket::send(std::span<const std::uint8_t> datagram) {
    sentNs_ = realTimeNs();
    if (::send(socketOf(handle_), reinterpret_cast<const char*>(datagram.data()),
               int(datagram.size()), 0) == SOCKET_ERROR)
        return socketError();
    return {};
}

// Winsock gives no send times of its own.
std::int64_t UdpSocket::sentAtNs() {
    return sentNs_;
}

UdpSocket::Wait UdpSocket::waitForDatagram(int timeoutMs) {
    // Wine keeps a closed port's refusal as the socket's error without waking a poll: look
    // at it every tenth of a second, so that it is reported as soon as on Windows.
    constexpr int Slice = 100;
    const SOCKET s = socketOf(handle_);
    for (int left = timeoutMs; left > 0; left -= Slice) {
        WSAPOLLFD pfd{s, POLLRDNORM, 0};
        const int ready = WSAPoll(&pfd, 1, left < Slice ? left : Slice);
        if (ready < 0 && WSAGetLastError() == WSAEINTR)
            return Wait::Interrupted;
        if (ready != 0 || pendingError(s) != 0)
            return Wait::Ready; // a datagram, or an error that receive() reports
    }
    return Wait::TimedOut;
}

UdpSocket::Received UdpSocket::receive(std::span<std::uint8_t> buffer) {
    const SOCKET s = socketOf(handle_);
    const int n = recv(s, reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0);
    if (n >= 0)
        return {Received::Kind::Datagram, std::size_t(n), {}, realTimeNs()};
    int code = WSAGetLastError();
    // A datagram longer than the buffer arrives cut, which is how the other systems read it.
    if (code == WSAEMSGSIZE)
        return {Received::Kind::Datagram, buffer.size(), {}, realTimeNs()};
    if (code == WSAEWOULDBLOCK)
        code = pendingError(s);
    if (code == 0 || code == WSAEINTR)
        return {Received::Kind::Interrupted, 0, {}};
    return {Received::Kind::Failed, 0, platform::systemErrorText(DWORD(code))};
}

} // namespace net
