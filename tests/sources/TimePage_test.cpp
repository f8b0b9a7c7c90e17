/*
 * Checks the time page at three levels: the line of text for an instant, the HTTP answer to one
 * request head, and the built program serving over loopback. The fixture starts the program, reads
 * the address it prints and keeps it as base, which the tests extend with a path. The running
 * program uses the host's clock, so its answer is compared with a span of seconds.
 */
#include "tools/timepage/TimePage.h"

#include "platform/EventLoop.h"
#include "sources/BrowserSource.h"
#include "tests/support/FakeSystem.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(TimePage, LineIsTheInstantAtGmtWithTwoDigitsEach) {
    // The last row starts as 1 March 2024, 01:05:09, two hours ahead of GMT; taking two hours off
    // crosses midnight into 29 February, a leap day, so an unconverted date or time would show.
    const std::pair<QDateTime, QByteArray> cases[] = {
        {utc(2007, 12, 24, 15, 22, 10), "24/12/07, 15:22:10\n"},
        {utc(2000, 1, 1, 0, 0, 0), "01/01/00, 00:00:00\n"},
        {utc(2099, 12, 31, 23, 59, 59), "31/12/99, 23:59:59\n"},
        {QDateTime(QDate(2024, 3, 1), QTime(1, 5, 9), Qt::OffsetFromUTC, 2 * 3600),
         "29/02/24, 23:05:09\n"},
    };
    for (const auto& [when, line] : cases)
        EXPECT_EQ(timepage::pageLine(when), line) << when.toString(Qt::ISODate).toStdString();
}

TEST(TimePage, AnswersThePageAndNothingElse) {
    const QDateTime when = utc(2007, 12, 24, 15, 22, 10);
    struct Row {
        QByteArray request, statusLine, body;
    };
    // Path and query must both match, in the plain or the absolute form of the request. HEAD gets
    // the same status with an empty body, and POST to the known path gets 404.
    const Row rows[] = {
        {"GET /cgi-bin/userc.pl?20 HTTP/1.1\r\nHost: x", "HTTP/1.1 200 OK", "24/12/07, 15:22:10\n"},
        {"GET http://x:8123/cgi-bin/userc.pl?20 HTTP/1.0", "HTTP/1.1 200 OK",
         "24/12/07, 15:22:10\n"},
        {"HEAD /cgi-bin/userc.pl?20 HTTP/1.1", "HTTP/1.1 200 OK", ""},
        {"GET /cgi-bin/userc.pl?21 HTTP/1.1", "HTTP/1.1 404 Not Found", "Not Found\n"},
        {"GET /cgi-bin/userc.pl HTTP/1.1", "HTTP/1.1 404 Not Found", "Not Found\n"},
        {"GET / HTTP/1.1", "HTTP/1.1 404 Not Found", "Not Found\n"},
        {"POST /cgi-bin/userc.pl?20 HTTP/1.1", "HTTP/1.1 404 Not Found", "Not Found\n"},
        {"GARBAGE", "HTTP/1.1 400 Bad Request", "Bad Request\n"},
    };
    for (const Row& r : rows) {
        const QByteArray answer = timepage::respond(r.request, when);
        // A missing blank line gives -1, which the assertion stops before left() and mid() use it.
        // The body starts 4 bytes on, past CR LF CR LF.
        const qsizetype split = answer.indexOf("\r\n\r\n");
        ASSERT_GT(split, 0) << r.request.toStdString();
        const QByteArray head = answer.left(split);
        EXPECT_TRUE(head.startsWith(r.statusLine + "\r\n")) << r.request.toStdString();
        EXPECT_TRUE(head.contains("\r\nContent-Type: text/html"));
        EXPECT_TRUE(head.contains("\r\nCache-Control: no-store"));
        EXPECT_EQ(answer.mid(split + 4), r.body) << r.request.toStdString();
    }
}

// The program itself: started on a free loopback port, read through the page reader.
class TimePageProgram : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::fake().reset();
        // Port 0 lets the system choose, so the number is known only from the program's own first
        // line.
        program.start(TIMEPAGE_PATH, {"--address", "127.0.0.1", "--port", "0"});
        ASSERT_TRUE(program.waitForStarted(10000));
        QTimer guard;
        guard.start(10000);
        platform::waitUntil(
            [&] { return program.canReadLine() || !guard.isActive() || program.state() == 0; });
        const QString line = QString::fromLatin1(program.readLine()).trimmed();
        // The slash after the port is matched but not captured, so base can be joined to a path
        // that begins with one.
        const auto m =
            QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/")).match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        base = m.captured(1).toStdString();
    }
    void TearDown() override {
        source.CloseSource();
        program.kill();
        program.waitForFinished(5000);
    }

    QProcess program;
    std::string base;
    bSource source;
};

TEST_F(TimePageProgram, FirstLineIsTheHostClockAtGmt) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const std::string text = source.GetSource(base + timepage::PagePath, "");
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QStringList possible;
    // Cut to the whole second, or a second could be missed: from 10:00:00.900 to 10:00:01.100 the
    // steps are 10:00:00 and 10:00:01, whereas uncut the second step, 10:00:01.900, would lie past
    // the end.
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1))
        possible << QString::fromLatin1(timepage::pageLine(t)).trimmed();
    EXPECT_TRUE(possible.contains(QString::fromStdString(text)))
        << text << " not in " << possible.join(u' ').toStdString();
}

TEST_F(TimePageProgram, UnknownPathIs404AndAnOverlongRequestIsDropped) {
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> reply(
        net.get(QNetworkRequest(QUrl(QString::fromStdString(base + "/other")))));
    QTimer guard;
    guard.start(10000);
    platform::waitUntil([&] { return reply->isFinished() || !guard.isActive(); });
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, QUrl(QString::fromStdString(base)).port());
    ASSERT_TRUE(client.waitForConnected(5000));
    // No line end is sent, so only the length can make the server give up.
    client.write(QByteArray(timepage::Server::MaxHeadBytes + 100, 'a'));
    // The server may have closed already, and waitForDisconnected() returns false on an
    // unconnected socket, so the state is looked at first.
    EXPECT_TRUE(client.state() == QAbstractSocket::UnconnectedState ||
                client.waitForDisconnected(5000));
    EXPECT_TRUE(client.readAll().isEmpty());
}

TEST(TimePageHelp, HelpNamesTheOptions) {
    QProcess program;
    program.start(TIMEPAGE_PATH, {"--help"});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray out = program.readAllStandardOutput();
    EXPECT_TRUE(out.contains("--address") && out.contains("--port") && out.contains("8123"))
        << out.toStdString();
}

} // namespace
