#pragma once
// What the program tells the user beside the Event Log: a notification when the result of the
// runs changes, the text of the tray icon's tooltip, and the word about an offset that does not
// match the time zone. Pure text work; the windows show it.
#include "platform/text/Zone.h"

#include <cstdint>
#include <optional>
#include <string>

namespace clocksync {

struct Notice {
    std::string title, body;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// Remembers how the last run ended. A notice comes at the first failure, at a failure after a
// success and at a success after failures; never while the result stays the same, however
// many runs there are.
class ResultNotices {
public:
    // `line`: the last line the run put in the Event Log (a failure begins with "Unable" or
    // "Unknow"); `advice`: what the user can do about it (adviceFor), which then leads the
    // notice in place of the line's technical detail.
    std::optional<Notice> runEnded(const std::string& line,
                                   const std::optional<std::string>& advice = std::nullopt);

private:
    enum class Last { Nothing, Succeeded, Failed };
    Last last_ = Last::Nothing;
};

// When the scheduler starts the next run, from its count and interval in seconds: "next in
// 11 h 59 min", "next in 5 min", "next in under 1 min", or "no scheduled runs" for an interval
// that the count never reaches (24 hours or more).
std::string nextRunText(std::int64_t countSeconds, std::int64_t intervalSeconds);

struct LastRun {
    std::string timeText;              // when it ended, as the locale writes a time
    std::string line;                  // its last Event Log line
    std::optional<std::string> advice; // what the user can do about its failure
};

// A tooltip line about the last run is cut to this many characters.
constexpr std::size_t ToolTipLineChars = 100;

// "Tivanel", the advice on the last run's failure whole, the last run ("Last run 15:22:10:
// <line>", without its technical detail when there is advice, or "No run yet"), `next`, and the
// offset notice when there is one, one to a line.
std::string trayToolTip(const std::optional<LastRun>& last, const std::string& next,
                        const std::string& offsetNotice);

// A signed offset as "+1:00:00", "-0:30:05".
std::string formatOffset(long seconds);

// What the user should know about the offset `offsetSeconds` (the three option fields added
// up), or nothing. The web source gives GMT: an offset other than the zone's offset now sets
// the clock away from local time. A local server's answer is already the true time: any offset
// moves the clock away from it.
std::optional<std::string> offsetNotice(bool webSource, long offsetSeconds,
                                        const platform::ZoneOffset& zone);

// The offset that follows the time zone: when the zone's offset moved from `zoneBefore` to
// `zoneNow` and the offset was the zone's before (it followed the zone), the zone's offset now;
// otherwise nothing (an offset set to anything else is the user's choice and stays).
std::optional<long> followedOffset(long offsetSeconds, std::optional<long> zoneBefore,
                                   long zoneNow);

// The notice of an offset that followed the zone.
Notice offsetFollowed(long fromSeconds, long toSeconds);

// Says each offset notice once: again only after it changed (the zone's offset moved with
// daylight saving, another offset or source) or went away and came back.
class OffsetNotices {
public:
    // The notice to show now, if one applies and was not said yet.
    std::optional<Notice> check(bool webSource, long offsetSeconds,
                                const platform::ZoneOffset& zone);

private:
    std::string said_;
};

} // namespace clocksync
