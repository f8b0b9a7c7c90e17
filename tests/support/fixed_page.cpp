// A time page that always serves the same first line, for process-level tests that need a
// known date (a day of the month that could pass for a month, an impossible date).
//   tivanel_fixed_page PORT LINE [SECONDS]
// Serves LINE as the page's text at the program's page path on 127.0.0.1:PORT, prints
// "ready" once it listens, and ends by itself after SECONDS (default 300).
#include "sync/WebPath.h"
#include "tests/support/PageServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fputs("usage: tivanel_fixed_page PORT LINE [SECONDS]\n", stderr);
        return 2;
    }
    testsupport::PageServer server(quint16(std::atoi(argv[1])));
    if (!server.listening()) {
        std::fprintf(stderr, "tivanel_fixed_page: cannot listen on port %s\n", argv[1]);
        return 1;
    }
    server.add(clocksync::WebPath,
               {testsupport::http(200, "text/html",
                                  QByteArray("<html><body>") + argv[2] + "</body></html>")});
    QTimer::singleShot((argc == 4 ? std::atoi(argv[3]) : 300) * 1000, &app,
                       &QCoreApplication::quit);
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
