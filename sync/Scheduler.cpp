#include "sync/Scheduler.h"

#include "components/NatTextHandler1.h"
#include "platform/text/Convert.h"

#include <algorithm>

namespace clocksync {

Count parseCount(NatTextHandler& nth, const std::string& text) {
    const auto field = [&](std::int32_t index) {
        return platform::strToInt(nth.ExtractField(text, index, ":", true));
    };
    Count c;
    c.hours = field(0);
    c.minutes = field(1);
    c.seconds = field(2);
    return c;
}

std::string formatCount(const Count& c) {
    return std::to_string(c.hours) + ":" + std::to_string(c.minutes) + ":" +
           std::to_string(c.seconds);
}

std::int64_t toSeconds(const Count& c) {
    return std::int64_t(c.hours) * 3600 + std::int64_t(c.minutes) * 60 + c.seconds;
}

Count addSecond(Count c) {
    // The fields come from a text, so guard the increment against the top of the range.
    c.seconds = c.seconds == INT32_MAX ? c.seconds : c.seconds + 1;
    if (c.seconds >= 60) {
        c.seconds = 0;
        c.minutes = c.minutes == INT32_MAX ? c.minutes : c.minutes + 1;
        if (c.minutes >= 60) {
            c.minutes = 0;
            c.hours = c.hours == INT32_MAX ? c.hours : c.hours + 1;
            if (c.hours >= 24)
                c.hours = 0;
        }
    }
    return c;
}

std::int64_t scheduledWait(int failedInARow, std::int64_t intervalSeconds) {
    if (failedInARow <= 0)
        return intervalSeconds;
    // Past 2^20 minutes every interval is the shorter wait.
    const std::int64_t retry = std::int64_t(60) << std::min(failedInARow - 1, 20);
    return std::min(retry, intervalSeconds);
}

TickStep advance(const Count& current, std::int64_t intervalSeconds) {
    const Count next = addSecond(current);
    if (toSeconds(next) >= intervalSeconds)
        return {Count{}, true};
    return {next, false};
}

std::optional<std::string> tick(NatTextHandler& nth, const std::string& caption,
                                std::int64_t intervalSeconds,
                                const std::function<bool()>& startRun) {
    const TickStep step = advance(parseCount(nth, caption), intervalSeconds);
    // The run keeps the event loop turning, so further ticks may write the count meanwhile;
    // this tick then writes its own result over theirs.
    if (step.startRun && !startRun())
        return std::nullopt;
    return formatCount(step.next);
}

} // namespace clocksync
