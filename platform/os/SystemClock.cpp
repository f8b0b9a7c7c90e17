#include "platform/os/SystemClock.h"

#include "platform/os/SystemClockBus.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>

namespace platform {

namespace {

int replyTimeoutMs = 25000;
std::function<void(const std::string&)> lateAnswerHandler;

const char* const StillAnswering = "the time service is still answering an earlier request";

std::int64_t microseconds(const timespec& ts) {
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// What the time service made of a call that did not set the clock, and what would help where
// the answer alone does not tell.
std::string serviceFailure(const timebus::Outcome& o) {
    using Kind = timebus::Outcome::Kind;
    const char* const rightToSet = "; cap_sys_time on the program lets it set the clock itself";
    // The service may act on an unanswered call later (an authorisation prompt still open).
    const char* const mayApply = "; the change may still be applied";
    switch (o.kind) {
    case Kind::Accepted:
        return {};
    case Kind::Refused: {
        std::string reason = "the time service refused: " + o.detail;
        if (o.errorName == "org.freedesktop.DBus.Error.AccessDenied" ||
            o.errorName == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
            reason += "; a polkit rule for org.freedesktop.timedate1.set-time would allow it";
        return reason;
    }
    case Kind::NotRunning:
        return std::string("the time service is not running") + rightToSet;
    case Kind::NoBus:
        return "no system bus (" + o.detail + ")" + rightToSet;
    case Kind::TimedOut:
        return "the time service did not answer within " + o.detail + mayApply;
    case Kind::NoAnswer:
        return "the time service did not answer (" + o.detail + ")";
    case Kind::Ending:
        return "the program is ending";
    case Kind::Busy:
        return StillAnswering;
    }
    return {};
}

// How a call that outlasted its bound ended.
std::string lateAnswerText(const timebus::Outcome& o) {
    const std::string after = " after " + std::to_string((o.elapsedMs + 500) / 1000) + " s";
    if (o.kind == timebus::Outcome::Kind::Accepted)
        return "the time service applied the change" + after;
    if (o.kind == timebus::Outcome::Kind::Refused)
        return "the time service refused the change" + after + ": " + o.detail;
    return serviceFailure(o);
}

// Asks timedated to move the clock by `deltaUs`. The change stays relative even though a late
// answer could then apply it long after: timedated reads its clock for a relative change only
// once an authorisation prompt is answered, while an absolute time would be behind by as long
// as the prompt was open. A second change cannot add to it, as none is sent meanwhile.
ClockResult askTimeService(std::int64_t deltaUs, bool interactive) {
    const timebus::Outcome o = timebus::askSetTime(
        timebus::systemBusAddress(), deltaUs, interactive, replyTimeoutMs,
        [](const timebus::Outcome& late) {
            if (late.kind != timebus::Outcome::Kind::Ending && lateAnswerHandler)
                lateAnswerHandler(lateAnswerText(late));
        });
    if (o.kind == timebus::Outcome::Kind::Accepted)
        return {};
    return {false, "Permission denied; " + serviceFailure(o)};
}

// Sets the clock to `target` itself; where that is not this process's right, asks the time
// service for the same change as the move `deltaUs`. One change at a time: the one outstanding
// may still move the clock.
ClockResult setOrAsk(const timespec& target, std::int64_t deltaUs, bool interactive) {
    if (timebus::callOutstanding())
        return {false, StillAnswering};
    if (clock_settime(CLOCK_REALTIME, &target) == 0)
        return {};
    const int err = errno;
    if (err != EPERM)
        return {false, std::strerror(err)};
    return askTimeService(deltaUs, interactive);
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
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return setOrAsk(target, microseconds(target) - microseconds(now), interactive);
}

ClockResult stepSystemClock(std::int64_t byNs, bool interactive) {
    timespec target{};
    clock_gettime(CLOCK_REALTIME, &target);
    std::int64_t seconds = std::int64_t(target.tv_sec) + byNs / 1000000000;
    std::int64_t rest = target.tv_nsec + byNs % 1000000000;
    seconds += rest / 1000000000;
    rest %= 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    return setOrAsk({std::time_t(seconds), long(rest)}, byNs / 1000, interactive);
}

void setTimeServiceTimeout(int ms) {
    replyTimeoutMs = ms;
}

void setLateTimeServiceAnswerHandler(std::function<void(const std::string&)> handler) {
    lateAnswerHandler = std::move(handler);
}

} // namespace platform
