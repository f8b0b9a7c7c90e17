// tivanel-timepage: serves the reference time page that Tivanel reads.
#include "tools/timepage/TimePage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tivanel-timepage"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.00"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Serves the reference time page for Tivanel over HTTP. A GET of %1 is answered with\n"
            "one line, \"dd/mm/yy, hh:mm:ss\", of this host's clock at GMT+0 (text/html); any\n"
            "other request gets 404. Run it on your best-synchronised host and build Tivanel\n"
            "with -DTIVANEL_BASE_ADDRESS=http://<this host>:<port>.")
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
    parser.addOption(address);
    parser.addOption(port);
    parser.process(app);

    QHostAddress host;
    if (!host.setAddress(parser.value(address))) {
        std::fprintf(stderr, "tivanel-timepage: not an IP address: %s\n",
                     qPrintable(parser.value(address)));
        return 2;
    }
    bool ok = false;
    const quint16 portNumber = parser.value(port).toUShort(&ok);
    if (!ok) {
        std::fprintf(stderr, "tivanel-timepage: not a port number: %s\n",
                     qPrintable(parser.value(port)));
        return 2;
    }

    timepage::Server server;
    if (!server.listen(host, portNumber)) {
        std::fprintf(stderr, "tivanel-timepage: cannot listen on %s port %u: %s\n",
                     qPrintable(host.toString()), unsigned(portNumber),
                     qPrintable(server.errorString()));
        return 1;
    }
    const QString shown = host.protocol() == QAbstractSocket::IPv6Protocol
                              ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                              : host.toString();
    std::printf("tivanel-timepage: serving http://%s:%u%s\n", qPrintable(shown),
                unsigned(server.serverPort()), timepage::PagePath);
    std::fflush(stdout);
    return app.exec();
}
