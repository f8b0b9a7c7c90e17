#pragma once
// What a person can do about a failed run, in plain words, read from the run's Event Log line.
// The line keeps every detail for the Event Log and standard error; the notification and the
// tray icon's tooltip lead with the advice and leave the technical part of the line out.
#include <optional>
#include <string>

namespace clocksync {

// What the machine tells about the user's ways to the right to set the clock.
struct ClockRightFacts {
    // The installed rule lets members of the group tivanel set the clock, and this session's
    // user is not one yet.
    bool groupWouldHelp = false;
};

// Advice for the failure `line` ("Unable to set the clock: Permission denied; the time service
// is not running; …"), or nothing for a line that is no failure or whose failure has no advice
// beyond the line itself. Each advice is one short sentence of our own, so that it fits whole
// where a tooltip is cut.
std::optional<std::string> adviceFor(const std::string& line, const ClockRightFacts& facts);

// The longest advice adviceFor gives.
constexpr std::size_t MaxAdviceChars = 110;

// The line up to its technical detail: the clauses after the first "; " (bus paths, rights,
// what the service said) stay in the Event Log.
std::string withoutDetail(const std::string& line);

} // namespace clocksync
