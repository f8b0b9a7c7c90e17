#include "platform/desktop/LinuxSystem.h"

#include "platform/os/SystemClock.h"

#include <ctime>

namespace platform {

ZoneOffset LinuxSystem::zoneNow() {
    return zoneAt(std::int64_t(::time(nullptr)));
}

LocalDateTime LinuxSystem::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return {tm.tm_year + 1900,        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            int(ts.tv_nsec / 1000000)};
}

ClockResult LinuxSystem::setLocalTime(const LocalDateTime& t, bool interactive) {
    return setSystemClock(t, interactive);
}

void LinuxSystem::setLateClockAnswerHandler(std::function<void(const std::string&)> handler) {
    setLateTimeServiceAnswerHandler(std::move(handler));
}

} // namespace platform
