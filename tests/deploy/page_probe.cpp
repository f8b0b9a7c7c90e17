// Reads the time page at URL through the program's page reader and takes its first line apart
// as a sync run does; checks that the line is a real date and time at GMT+0 within one second
// of this host's clock. Prints the line; exits 0 when it holds, 1 with the reason when not.
#include "components/NatTextHandler1.h"
#include "platform/text/Convert.h"
#include "platform/text/Error.h"
#include "platform/text/TextLines.h"
#include "sources/BrowserSource.h"
#include "sync/SyncRun.h"
#include "tests/support/FakeSystem.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>

namespace {

int failed(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tivanel_page_probe URL\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::FakeSystem fake;
    platform::setSystem(&fake);
    platform::setDesktop(&fake);

    bSource source;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const std::string text = source.GetSource(argv[1], "");
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    source.CloseSource();

    const std::string line = platform::firstLine(text);
    std::printf("page: %s\n", line.c_str());
    NatTextHandler nth;
    const clocksync::ReplyFields f = clocksync::replyFields(nth, line);
    QDateTime page;
    try {
        std::printf("status: %s\n", clocksync::webStatus(nth, "B", f).c_str());
        auto field = [&](const std::string& text, int i, const char* sep) {
            return platform::strToInt(nth.ExtractField(text, i, sep, true));
        };
        page = QDateTime(
            QDate(2000 + field(f.dateText, 2, "/"), field(f.dateText, 1, "/"),
                  field(f.dateText, 0, "/")),
            QTime(field(f.timeText, 0, ":"), field(f.timeText, 1, ":"), field(f.timeText, 2, ":")),
            Qt::UTC);
    } catch (const platform::Error& e) {
        return failed(std::string("the line does not read: ") + e.what());
    }
    if (!page.isValid())
        return failed("not a real date and time: " + line);
    // The page's second [s, s + 1) must come within a second of the interval of the fetch.
    const qint64 s = page.toMSecsSinceEpoch();
    if (s + 1000 < before - 1000 || s > after + 1000)
        return failed("the page is " + std::to_string((s - before) / 1000) +
                      " s away from this host's clock, read between " +
                      QDateTime::fromMSecsSinceEpoch(before, Qt::UTC)
                          .toString(Qt::ISODateWithMs)
                          .toStdString() +
                      " and " + std::to_string(after - before) + " ms later");
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    return 0;
}
