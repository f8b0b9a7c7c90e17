#pragma once
// A real NTP peer for tests: chronyd serving its own clock at stratum 8 on a loopback port. It
// runs with -x (it never touches the clock), keeps its pid file, drift file and socket in a
// folder of its own, has no command port, and ends by itself after five minutes even if the
// test dies without stopping it.
#include "tests/support/Files.h"

#include <cstdint>
#include <functional>
#include <string>

class QProcess;

namespace testsupport {

class Chronyd {
public:
    // Whether an NTP server answers on 127.0.0.1:`port`; called until it does (five seconds at
    // the most for each of three ports).
    using Answers = std::function<bool(std::uint16_t port)>;

    explicit Chronyd(const Answers& answers);
    ~Chronyd();
    Chronyd(const Chronyd&) = delete;
    Chronyd& operator=(const Chronyd&) = delete;

    // Empty once chronyd answers; otherwise why it does not.
    const std::string& error() const { return error_; }
    std::uint16_t port() const { return port_; }

private:
    void stop();

    TempFolder folder_{"tivanel-chrony"};
    std::uint16_t port_ = 0;
    QProcess* server_ = nullptr;
    std::string error_;
};

// A UDP port on loopback that nothing listens on (at the time of asking).
std::uint16_t freeUdpPort();

} // namespace testsupport
