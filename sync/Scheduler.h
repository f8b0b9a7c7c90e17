#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class NatTextHandler;

// The scheduler's arithmetic. Its count is kept as a time text "h:m:s" (hours 0-23, minutes
// and seconds 0-59, no leading zeros) that every one-second tick reads, advances and writes.
namespace clocksync {

struct Count {
    std::int32_t hours = 0, minutes = 0, seconds = 0;
    friend bool operator==(const Count&, const Count&) = default;
};

inline constexpr const char* InitialCount = "23:59:58";

// Fields 0, 1 and 2 of `text` at ":", each a whole number; throws platform::ConvertError
// when one does not convert.
Count parseCount(NatTextHandler& nth, const std::string& text);

// "h:m:s" in plain decimal.
std::string formatCount(const Count& c);

std::int64_t toSeconds(const Count& c);

// One second later, with at most one carry per unit; 23:59:59 becomes 0:0:0.
Count addSecond(Count c);

struct TickStep {
    Count next;    // the count to write
    bool startRun; // the count reached the interval: start a run, then write 0:0:0
};

// What the count runs to before the next scheduled run, after `failedInARow` scheduled runs
// failed one after the other: the interval when none did; otherwise 1, 2, 4, 8 ... minutes
// (after the first, second, third ... failure), never beyond the interval.
std::int64_t scheduledWait(int failedInARow, std::int64_t intervalSeconds);

// Adds the second and compares the count with the interval (in seconds).
TickStep advance(const Count& current, std::int64_t intervalSeconds);

// A whole tick on the count text `caption`: `startRun` is called when the interval is reached
// and returns false when that run ended on an error. Returns the text to write back, or
// nothing when the run ended on an error (the count then stays as the run left it).
std::optional<std::string> tick(NatTextHandler& nth, const std::string& caption,
                                std::int64_t intervalSeconds,
                                const std::function<bool()>& startRun);

} // namespace clocksync
