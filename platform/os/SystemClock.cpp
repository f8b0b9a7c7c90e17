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

// The kernel said no; the reason names the time service's answer as well.
std::string refusal(const timebus::Outcome& o) {
    const std::string kernel = "Permission denied";
    if (!o.reached)
        return kernel + "; the time service cannot be reached (" + o.unreachable.toStdString() +
               ")";
    const QString& name = o.reply.errorName;
    const std::string detail = (o.reply.message.isEmpty() ? name : o.reply.message).toStdString();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return kernel + "; the time service cannot be reached (" + detail + ")";
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return kernel + "; the time service cannot be reached (it did not answer)";
    return kernel + "; the time service refused: " + detail;
}

// Asks timedated to move the clock by `deltaUs`. Its polkit check may wait for the user, so
// the delta is relative: timedated applies it to the clock as it reads when it finally acts.
ClockResult askTimeService(std::int64_t deltaUs, bool interactive) {
    const timebus::Outcome o =
        timebus::askSetTime(timebus::systemBusAddress(), deltaUs, interactive, replyTimeoutMs);
    if (o.reached && !o.reply.error)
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
