#include "sync/SyncRun.h"

#include "components/NatTextHandler1.h"
#include "platform/text/AsciiText.h"
#include "platform/text/Convert.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"
#include "sync/ClockAdjust.h"

namespace clocksync {

ReplyFields replyFields(NatTextHandler& nth, const std::string& line) {
    return {nth.ExtractField(line, 0, ",", true), nth.ExtractField(line, 1, " ", true)};
}

std::string webStatus(NatTextHandler& nth, std::string_view base, const ReplyFields& f) {
    const std::string yearField = nth.ExtractField(f.dateText, 2, "/", true);
    const std::int32_t year = platform::strToInt(yearField);
    // Shown as 2000 + yy, and set as that by the clock adjustment: any other year would be
    // logged one way and set another.
    if (!clocksync::isTwoDigitYear(yearField) || !platform::hasField(f.dateText, 2, "/"))
        throw platform::notValid(f.dateText, "date");
    // A time cut short is not shown as the current time.
    if (!platform::hasField(f.timeText, 2, ":"))
        throw platform::notValid(f.timeText, "time");
    return "Current time at " + std::string(base) + " is " +
           nth.ExtractField(f.dateText, 0, "/", true) + "/" +
           nth.ExtractField(f.dateText, 1, "/", true) + "/" +
           std::to_string(std::int64_t(year) + 2000) + " " + f.timeText;
}

bool isSafeServerText(std::string_view server) {
    for (char c : server)
        if (!platform::ascii::isAlnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

std::string netTimeCommand(std::string_view server) {
    return "net time \\\\" + std::string(server) + " /set /yes";
}

bool isFailureLine(std::string_view statusLine) {
    const std::string_view head = statusLine.substr(0, 6);
    return head == "Unable" || head == "Unknow";
}

} // namespace clocksync
