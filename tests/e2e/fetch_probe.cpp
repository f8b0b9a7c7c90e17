// Reads URL through the program's page reader, as a sync run does, and prints what a run would
// see: the first line of the page's text, or the reason the reader gives for having none.
//   tivanel_fetch_probe URL [TIMEOUT_MS]
// Prints "text: LINE" or "reason: REASON"; exits 0 when text was read, 1 when not.
#include "platform/text/TextLines.h"
#include "sources/BrowserSource.h"
#include "tests/support/FakeSystem.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: tivanel_fetch_probe URL [TIMEOUT_MS]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::FakeSystem fake;
    platform::setSystem(&fake);
    platform::setDesktop(&fake);
    if (argc == 3)
        bSource::setFetchTimeout(std::atoi(argv[2]));

    bSource source;
    const std::string text = source.GetSource(argv[1], "");
    const std::string reason = source.failureReason();
    source.CloseSource();
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    if (text.empty()) {
        std::printf("reason: %s\n", reason.c_str());
        return 1;
    }
    std::printf("text: %s\n", platform::firstLine(text).c_str());
    return 0;
}
