#pragma once
// The text work of a sync run, apart from the windows: splitting replies, building status
// texts and telling a failed run from a good one.
#include <string>
#include <string_view>
#include <vector>

class NatTextHandler;

namespace clocksync {

// Date text and time text of the first reply line "d/m/yy, h:m:s ...".
struct ReplyFields {
    std::string dateText, timeText;
};
ReplyFields replyFields(NatTextHandler& nth, const std::string& line);

// "Current time at <base> is d/m/yyyy <time>". Throws ConvertError when the year field of
// the date text is not a whole number ("'…' is not a valid integer value"), or is one but not
// of exactly two digits or the date lacks a field ("'<date text>' is not a valid date"), or
// when the time lacks a field ("'<time text>' is not a valid time").
std::string webStatus(NatTextHandler& nth, std::string_view base, const ReplyFields& fields);

// Only these server texts go into the command line: letters, digits, '.', '-' and '_'.
// Anything else (blanks, shell characters, line breaks) could change what the command does.
bool isSafeServerText(std::string_view server);

// The command that asks a local time server and sets the clock from it.
std::string netTimeCommand(std::string_view server);

// A status line reporting failure begins with "Unable" or "Unknow" (case matters).
bool isFailureLine(std::string_view statusLine);

} // namespace clocksync
