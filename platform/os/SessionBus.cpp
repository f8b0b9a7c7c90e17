#include "platform/os/SessionBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/stat.h>

namespace platform::sessionbus {

namespace {

std::uint64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

// An address with no transport the bus libraries know: joining it fails at once.
constexpr char SetAside[] = "disabled:";

} // namespace

std::string address() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given && *given)
        return given;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return "unix:path=" + socket;
}

Probe probe(const std::string& address, int timeoutMs) {
    const std::uint64_t deadline =
        monotonicUs() + std::uint64_t(timeoutMs < 0 ? 0 : timeoutMs) * 1000u;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return Probe::Fails;
    Probe result = Probe::Fails;
    // Connecting to a local socket does not block; the greeting comes through the loop below.
    if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
        sd_bus_start(bus) >= 0) {
        for (;;) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0)
                break; // closed or not D-Bus: the bus library finds that out at once too
            if (sd_bus_is_ready(bus) > 0) {
                result = Probe::Answers;
                break;
            }
            if (r > 0)
                continue;
            const std::uint64_t now = monotonicUs();
            if (now >= deadline) {
                result = Probe::Silent;
                break;
            }
            pollfd p{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0};
            const int waitMs = int((deadline - now + 999) / 1000);
            if (::poll(&p, 1, waitMs) < 0 && errno != EINTR)
                break;
        }
    }
    // Never a flush: on a bus that does not read, it would wait.
    sd_bus_close_unref(bus);
    return result;
}

bool setAsideIfSilent(int timeoutMs) {
    const std::string where = address();
    if (where.empty() || probe(where, timeoutMs) != Probe::Silent)
        return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", SetAside, 1);
    return true;
}

} // namespace platform::sessionbus
