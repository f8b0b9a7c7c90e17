// tivanel-timepage: serves the reference time page that Tivanel reads.
#include "tools/timepage/TimePage.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

// Turns the command line into an Options value, has optionError check it, starts a Server with it
// and prints the URLs to use. The main thread then sits in the Qt event loop while the server's
// own threads answer requests. A value that does not parse or that optionError refuses ends with
// status 2, a server that will not start with 1, both with the reason on stderr.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tivanel-timepage"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.00"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Serves the reference time page for Tivanel over HTTP. A GET of %1 is answered with\n"
            "one line, \"dd/mm/yy, hh:mm:ss\", of this host's clock at GMT+0 (text/html); a GET\n"
            "of / with a small home page that says so; any other request gets 404. Run it on\n"
            "your best-synchronised host and give Tivanel its address, http://<this host>:<port>\n"
            "(in /etc/tivanel/base-address for a packaged Tivanel, or at build time with\n"
            "-DTIVANEL_BASE_ADDRESS).")
            .arg(QLatin1String(timepage::PagePath)));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption address(
        {QStringLiteral("a"), QStringLiteral("address")},
        QStringLiteral("Listen on <address> (default 127.0.0.1; 0.0.0.0 or :: for every "
                       "interface)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Listen on <port> (default 8123; 0 takes a "
                                                 "free port, printed at start)."),
                                  QStringLiteral("port"), QStringLiteral("8123"));
    const QCommandLineOption connections(
        QStringLiteral("connections"),
        QStringLiteral("Keep at most <n> connections open (default: 10000, or what the "
                       "descriptor limit allows); further clients wait to be accepted."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Close a connection that has not sent a complete request within <s> "
                       "seconds of opening or of its last answer (default 5, at most 4294967)."),
        QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Serve on <n> threads, at most one per processor (default: one per "
                       "processor)."),
        QStringLiteral("n"), QStringLiteral("0"));
    parser.addOption(address);
    parser.addOption(port);
    parser.addOption(connections);
    parser.addOption(timeout);
    parser.addOption(threads);
    // Exits the process itself for --help, --version or an unknown option, so the code below sees
    // only a command line that parsed. The options must all be added before this call.
    parser.process(app);

    // Each field is overwritten from the parser below, so the defaults in effect are the strings
    // given to the options above, not the initialisers in Options. Change a default in both
    // places.
    timepage::Options options;
    options.address = parser.value(address).toStdString();
    bool ok = false;
    // Fails for text and for anything outside 0 to 65535, so 65536 is refused. The result is then
    // 0, which would ask for a free port if ok were not tested. Each later conversion sets ok
    // anew, so it is tested before the next one.
    options.port = parser.value(port).toUShort(&ok);
    if (!ok) {
        std::fprintf(stderr, "tivanel-timepage: not a port number: %s\n",
                     qPrintable(parser.value(port)));
        return 2;
    }
    options.maxConnections = parser.value(connections).toUInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "tivanel-timepage: not a number of connections: %s\n",
                     qPrintable(parser.value(connections)));
        return 2;
    }
    options.threads = parser.value(threads).toUInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "tivanel-timepage: not a number of threads: %s\n",
                     qPrintable(parser.value(threads)));
        return 2;
    }
    // Checks only that this is an unsigned number: 0 gets through here and is left to optionError,
    // which holds the range.
    options.timeoutSeconds = parser.value(timeout).toUInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "tivanel-timepage: not a number of seconds: %s\n",
                     qPrintable(parser.value(timeout)));
        return 2;
    }

    // Options that cannot work are refused before anything starts, with the reason.
    if (const std::string why = timepage::optionError(options, timepage::processorCount());
        !why.empty()) {
        std::fprintf(stderr, "tivanel-timepage: %s\n", why.c_str());
        return 2;
    }
    // Declared after app, so it is destroyed first; it must stay in scope until exec() returns,
    // since its destructor ends the serving.
    timepage::Server server;
    std::string error;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "tivanel-timepage: %s\n", error.c_str());
        return 1;
    }
    // What a client can use: a wildcard is no address to give a client.
    const std::vector<std::string> urls =
        timepage::clientUrls(options.address, server.port(), timepage::hostAddresses());
    if (timepage::isWildcard(options.address)) {
        // Asks the server for the port, because with --port 0 the options still hold 0.
        std::printf("tivanel-timepage: serving every address of this host on port %u, e.g.:\n",
                    unsigned(server.port()));
        for (const std::string& url : urls)
            std::printf("tivanel-timepage:   %s\n", url.c_str());
    } else {
        std::printf("tivanel-timepage: serving %s\n", urls.front().c_str());
    }
    // Output to a pipe or file is normally held in a buffer, and exec() blocks, so without this a
    // script waiting to read the chosen port could see nothing.
    std::fflush(stdout);
    // The server runs on threads of its own; this one only waits for the end.
    return app.exec();
}
