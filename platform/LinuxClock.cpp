#include "platform/LinuxSystem.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {

LocalDateTime LinuxSystem::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            int(ts.tv_nsec / 1000000)};
}

ClockResult LinuxSystem::setLocalTime(const LocalDateTime& t, bool /*interactive*/) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t secs = std::mktime(&tm);
    if (secs == std::time_t(-1))
        return {false, "the time is outside the range this system can hold"};
    timespec ts{secs, long(t.millisecond) * 1000000L};
    if (clock_settime(CLOCK_REALTIME, &ts) != 0)
        return {false, std::strerror(errno)};
    return {};
}

} // namespace platform
