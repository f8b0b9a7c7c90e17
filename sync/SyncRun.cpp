#include "sync/SyncRun.h"

#include "components/NatTextHandler1.h"
#include "platform/AsciiText.h"
#include "platform/Convert.h"

namespace syncrun {

std::string firstLine(std::string_view text) {
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

ReplyFields replyFields(NatTextHandler& nth, const std::string& line) {
    return {nth.ExtractField(line, 0, ",", true), nth.ExtractField(line, 1, " ", true)};
}

std::string webStatus(NatTextHandler& nth, std::string_view base, const ReplyFields& f) {
    const std::int32_t year = platform::StrToInt(nth.ExtractField(f.dateText, 2, "/", true));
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

} // namespace syncrun
