/*
 * Words what the user is told after a run and about the offset, as notifications and as the tray
 * icon's tooltip. ResultNotices remembers how the previous run ended and OffsetNotices the last
 * text it gave, so that a lasting condition is announced once; the free functions keep no state.
 * offsetNotice supplies the text that OffsetNotices::check filters for repeats. runEnded has to
 * see each run once and in order, or its comparison with the previous run is wrong.
 */
#include "sync/Notices.h"

#include "platform/text/OneLine.h"
#include "sync/Advice.h"
#include "sync/SyncRun.h"

#include <cstdlib>

namespace clocksync {

namespace {

// A notification's body holds the line; a page or a command may have made it very long.
constexpr std::size_t NoticeLineChars = 300;

} // namespace

// A notice marks a change of outcome: after a success, the runs fail, fail, succeed, succeed give
// one at the first failure and one at the first success. The cut applies to the line alone, so the
// advice above it stays whole.
std::optional<Notice> ResultNotices::runEnded(const std::string& line,
                                              const std::optional<std::string>& advice) {
    const bool failed = isFailureLine(line);
    // Copied before last_ is overwritten; both tests below need the earlier outcome.
    const Last before = last_;
    last_ = failed ? Last::Failed : Last::Succeeded;
    // With advice the line's technical detail is left to the Event Log.
    const std::string shown =
        platform::cutToChars(advice ? withoutDetail(line) : line, NoticeLineChars);
    if (failed && before != Last::Failed)
        return Notice{"Tivanel: the clock was not synchronised",
                      advice ? *advice + "\n" + shown : shown};
    if (!failed && before == Last::Failed)
        return Notice{"Tivanel: the clock is synchronised again", shown};
    return std::nullopt;
}

std::string nextRunText(std::int64_t countSeconds, std::int64_t intervalSeconds) {
    constexpr std::int64_t day = 24 * 3600;
    // An interval of a day or more stands for no schedule, whatever the count is.
    if (intervalSeconds >= day)
        return "no scheduled runs";
    // The tick that brings the count to the interval starts the run.
    std::int64_t left = intervalSeconds - countSeconds;
    // A count that has reached or passed the interval would give zero or a negative time.
    if (left < 1)
        left = 1;
    if (left < 60)
        return "next in under 1 min";
    // Seconds are dropped, not rounded: 5399 left reads "1 h 29 min". Less than a minute was
    // handled above, so "0 min" cannot appear alone.
    const std::int64_t hours = left / 3600, minutes = left % 3600 / 60;
    if (hours == 0)
        return "next in " + std::to_string(minutes) + " min";
    return "next in " + std::to_string(hours) + " h " + std::to_string(minutes) + " min";
}

std::string trayToolTip(const std::optional<LastRun>& last, const std::string& next,
                        const std::string& offsetNotice) {
    std::string text = "Tivanel\n";
    if (last && last->advice)
        text += *last->advice + "\n";
    // Controls are escaped before the cut, so a line break in the run's text cannot add a tooltip
    // line and the limit counts the characters as shown.
    if (last)
        text += platform::cutToChars(
            "Last run " + last->timeText + ": " +
                platform::escapeControls(last->advice ? withoutDetail(last->line) : last->line,
                                         platform::Backslashes::Kept),
            ToolTipLineChars);
    else
        text += "No run yet";
    text += "\n" + next;
    if (!offsetNotice.empty())
        text += "\n" + offsetNotice;
    return text;
}

std::string formatOffset(long seconds) {
    // The sign is written apart from the digits, since the hour alone would lose it: -1800 gives
    // "-0:30:00", not "0:30:00". Zero gives "+0:00:00".
    const long magnitude = std::labs(seconds);
    auto two = [](long n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return std::string(seconds < 0 ? "-" : "+") + std::to_string(magnitude / 3600) + ":" +
           two(magnitude % 3600 / 60) + ":" + two(magnitude % 60);
}

// A web source is measured against the computer's zone, a time server against zero. With a zone of
// 3600, an offset of 3600 is silent for the web but gives a notice for a server.
std::optional<std::string> offsetNotice(bool webSource, long offsetSeconds,
                                        const platform::ZoneOffset& zone) {
    const std::string offset = formatOffset(offsetSeconds);
    if (webSource) {
        if (offsetSeconds == zone.seconds)
            return std::nullopt;
        const std::string name = zone.name.empty() ? "" : " (" + zone.name + ")";
        return "Offset " + offset + " but this computer's time zone" + name + " is " +
               formatOffset(zone.seconds) + " now: the clock is set to GMT" + offset +
               "; set the offset to " + formatOffset(zone.seconds) +
               " in Options to follow this computer's time zone";
    }
    if (offsetSeconds == 0)
        return std::nullopt;
    return "Offset " + offset + " moves the clock away from the time server's: the clock is " +
           "set to the server's time " + offset;
}

std::optional<long> followedOffset(long offsetSeconds, std::optional<long> zoneBefore,
                                   long zoneNow) {
    // The offset moves with the zone only if it equalled the old one: 3600 with the zone going
    // from 3600 to 7200 becomes 7200, while an offset of 0 is left as the user's own choice. With
    // no earlier zone known there is nothing to compare.
    if (!zoneBefore || *zoneBefore == zoneNow || offsetSeconds != *zoneBefore)
        return std::nullopt;
    return zoneNow;
}

Notice offsetFollowed(long fromSeconds, long toSeconds) {
    return {"Tivanel: offset changed", "Offset changed from " + formatOffset(fromSeconds) + " to " +
                                           formatOffset(toSeconds) +
                                           " with this computer's time zone"};
}

std::optional<Notice> OffsetNotices::check(bool webSource, long offsetSeconds,
                                           const platform::ZoneOffset& zone) {
    const auto notice = offsetNotice(webSource, offsetSeconds, zone);
    if (!notice) {
        // Forgetting the text lets the same mismatch be announced again if it returns after being
        // put right.
        said_.clear();
        return std::nullopt;
    }
    // The text contains the offset and, for the web, the zone, so a change in either counts as new
    // and is announced.
    if (*notice == said_)
        return std::nullopt;
    said_ = *notice;
    return Notice{"Tivanel: check the offset", *notice};
}

} // namespace clocksync
