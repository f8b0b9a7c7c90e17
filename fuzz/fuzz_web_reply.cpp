// A web reply from the page's text to the status line and the time the clock is set to.
// The reply's second to fourth lines stand in for the offset fields, so that they are tried
// with the same variety.
#include "FuzzSupport.h"
#include "components/NatTextHandler1.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"
#include "platform/text/TextLines.h"
#include "sync/ClockAdjust.h"
#include "sync/SyncRun.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const auto& locale = fuzzsupport::locales()[data[0] % fuzzsupport::locales().size()];
    const std::string_view page(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> lines = platform::splitLines(page);
    for (const std::string& l : lines)
        check(l.find_first_of("\r\n") == std::string::npos, "lines hold no line breaks");
    if (lines.empty())
        return 0;
    check(platform::firstLine(page.substr(0, page.find('\0'))) == lines.front(),
          "the first line is the first of the lines");

    NatTextHandler nth;
    const clocksync::ReplyFields fields = clocksync::replyFields(nth, lines.front());
    try {
        const std::string status = clocksync::webStatus(nth, "http://127.0.0.1:8123", fields);
        check(status.starts_with("Current time at http://127.0.0.1:8123 is "),
              "the status line names the source");
        check(!clocksync::isFailureLine(status), "a good reply does not read as a failure");
    } catch (const platform::ConvertError&) {
    }

    const clocksync::OffsetTexts offset{lines.size() > 1 ? lines[1] : "0",
                                        lines.size() > 2 ? lines[2] : "0",
                                        lines.size() > 3 ? lines[3] : "0"};
    try {
        const clocksync::Adjusted a =
            clocksync::adjustClock(nth, fields.timeText, fields.dateText, offset, locale);
        const platform::LocalDateTime& t = a.time;
        check(platform::isRealDate(t.year, t.month, t.day), "the clock gets a real date");
        check(t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
                  t.second < 60 && t.millisecond == 0,
              "the clock gets a real time of day");
    } catch (const platform::ConvertError&) {
    }
    return 0;
}
