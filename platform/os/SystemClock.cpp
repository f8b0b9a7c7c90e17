#include "platform/os/SystemClock.h"

#include "platform/os/SystemClockBus.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

int replyTimeoutMs = 25000;

std::int64_t microseconds(const timespec& ts) {
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The kernel said no; the reason says what the time service made of it, and what would help
// where the answer alone does not tell.
std::string refusal(const timebus::Outcome& o) {
    using Kind = timebus::Outcome::Kind;
    std::string reason = "Permission denied; ";
    const char* const rightToSet = "; cap_sys_time on the program lets it set the clock itself";
    switch (o.kind) {
    case Kind::Accepted:
        return {};
    case Kind::Refused:
        reason += "the time service refused: " + o.detail;
        if (o.errorName == "org.freedesktop.DBus.Error.AccessDenied" ||
            o.errorName == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
            reason += "; a polkit rule for org.freedesktop.timedate1.set-time would allow it";
        return reason;
    case Kind::NotRunning:
        return reason + "the time service is not running" + rightToSet;
    case Kind::NoBus:
        return reason + "no system bus (" + o.detail + ")" + rightToSet;
    case Kind::TimedOut:
        return reason + "the time service did not answer within " + o.detail;
    case Kind::NoAnswer:
        return reason + "the time service did not answer (" + o.detail + ")";
    case Kind::Ending:
        return reason + "the program is ending";
    }
    return reason;
}

// Asks timedated to move the clock by `deltaUs`.
ClockResult askTimeService(std::int64_t deltaUs, bool interactive) {
    const timebus::Outcome o =
        timebus::askSetTime(timebus::systemBusAddress(), deltaUs, interactive, replyTimeoutMs);
    if (o.kind == timebus::Outcome::Kind::Accepted)
        return {};
    return {false, refusal(o)};
}

} // namespace

ClockResult setSystemClock(const LocalDateTime& t, bool interactive) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    tm.tm_wday = -1; // mktime fills it in on success; -1 alone is a valid result
    const std::time_t secs = std::mktime(&tm);
    if (tm.tm_wday == -1)
        return {false, "The time is outside the range this system can hold"};
    return setSystemClockUtc({secs, long(t.millisecond) * 1000000L}, interactive);
}

ClockResult setSystemClockUtc(const timespec& target, bool interactive) {
    if (clock_settime(CLOCK_REALTIME, &target) == 0)
        return {};
    const int err = errno;
    if (err != EPERM)
        return {false, std::strerror(err)};

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return askTimeService(microseconds(target) - microseconds(now), interactive);
}

void setTimeServiceTimeout(int ms) {
    replyTimeoutMs = ms;
}

} // namespace platform
