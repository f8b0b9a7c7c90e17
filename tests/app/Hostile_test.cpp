// Hostile peers and files: a page far beyond the reader's bound, a server that trickles, binary
// garbage, text that is not UTF-8, a redirect loop, and settings files that are huge or hold NUL
// bytes. The program must stay responsive (the one-second tick keeps counting while a run
// waits), end every run with an "Unable" line, and lose none of the good settings.
#include "AppFixture.h"
#include "platform/RxSpinEdit.h"
#include "platform/RxTrayIcon.h"
#include "platform/WebBrowser.h"
#include "sources/BrowserSource.h"
#include "tests/support/PageServer.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

namespace {

using testsupport::http;
using testsupport::PageServer;

constexpr const char* PagePath = "/cgi-bin/userc.pl?20";

// Answers every request with a body produced piece by piece: `piece(i)` gives the i-th piece
// (empty: the body is complete), sent once the previous one is out and, when `gapMs` is set,
// that long after it. Counts the bytes it sent.
class StreamServer {
public:
    StreamServer(qint64 contentLength, std::function<QByteArray(qint64)> piece, int gapMs = 0)
        : length_(contentLength), piece_(std::move(piece)), gapMs_(gapMs) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    ~StreamServer() {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>())
            delete s;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    qint64 sent = 0;

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto next = std::make_shared<qint64>(-1);
            auto sendNext = [this, socket, next] {
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return;
                const QByteArray p = piece_(++*next);
                if (p.isEmpty()) {
                    socket->disconnectFromHost();
                    return;
                }
                sent += socket->write(p);
            };
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [this, socket, next, sendNext] {
                    if (*next >= 0 || !socket->readAll().contains("\r\n\r\n"))
                        return;
                    *next = -1;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(length_) + "\r\n\r\n");
                    sendNext();
                });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, sendNext] {
                if (socket->bytesToWrite() > 0)
                    return;
                if (gapMs_ > 0)
                    QTimer::singleShot(gapMs_, socket, sendNext);
                else
                    sendNext();
            });
        }
    }

    QTcpServer server_;
    qint64 length_;
    std::function<QByteArray(qint64)> piece_;
    int gapMs_;
};

class Hostile : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        savedBase = BaseAddress;
        savedTimeout = bSource::fetchTimeout();
        Form1->Timer1->stop();
    }
    void TearDown() override {
        BaseAddress = savedBase;
        bSource::setFetchTimeout(savedTimeout);
        AppFixture::TearDown();
    }

    struct Run {
        std::string logLine; // the top line of the Event Log after the run
        int ticksDuringRun;  // scheduler ticks counted while the run waited
    };
    // One Sync Now against `base` with the scheduler ticking every 20 ms (its interval, 12
    // hours, is never reached, so the ticks only count).
    Run syncAgainst(const std::string& base) {
        BaseAddress = base;
        Form1->Label3->setText("0:0:0");
        Form1->Timer1->setInterval(20);
        Form1->Timer1->start();
        Form1->Button3Click();
        Run r{Form8->ListBox1->count() ? Form8->ListBox1->item(0)->text().toStdString() : "",
              secondsCounted()};
        Form1->Timer1->stop();
        return r;
    }
    int secondsCounted() const {
        const QStringList f = Form1->Label3->text().split(':');
        return f.size() == 3 ? f[0].toInt() * 3600 + f[1].toInt() * 60 + f[2].toInt() : -1;
    }
    // The tick still counts after the run.
    void expectTickStillCounts() {
        const int before = secondsCounted();
        Form1->Timer1->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return secondsCounted() > before + 2; }, 20000))
            << "the tick stopped counting after the run";
        Form1->Timer1->stop();
    }
    void expectRunEndedUnable(const Run& r) {
        EXPECT_TRUE(r.logLine.starts_with("Unable")) << r.logLine.substr(0, 200);
        EXPECT_FALSE(Form1->RxTrayIcon1->Animated()) << "the busy state did not end";
        expectTickStillCounts();
    }

    std::string savedBase;
    int savedTimeout = 0;
};

TEST_F(Hostile, PageOf100MegabytesIsReadOnlyUpToTheBound) {
    constexpr qint64 size = 100LL * 1024 * 1024;
    const QByteArray chunk = QByteArray("<p>filler</p>").repeated(5000); // 65 000 bytes
    StreamServer server(size, [&](qint64 i) {
        return i * chunk.size() < size ? chunk.left(size - i * chunk.size()) : QByteArray();
    });
    const Run r = syncAgainst(server.base());
    EXPECT_EQ(r.logLine, "Unable to sync: 'filler' is not a valid integer value");
    EXPECT_LT(server.sent, size / 2) << "the reader went on reading past its bound";
    EXPECT_GT(server.sent, platform::WebBrowser::MaxBodyBytes);
    expectRunEndedUnable(r);
}

TEST_F(Hostile, TricklingServerEndsOnTheTimeOut) {
    bSource::setFetchTimeout(1500);
    // A whole good page, if it ever arrived, a byte every 100 ms: about 50 s.
    const QByteArray page = "<html><body>14/12/07, 10:00:00</body></html>";
    StreamServer server(
        page.size(), [&](qint64 i) { return i < page.size() ? page.mid(i, 1) : QByteArray(); },
        100);
    const Run r = syncAgainst(server.base());
    EXPECT_EQ(r.logLine, "Unable to set time with " + server.base());
    EXPECT_LT(server.sent, page.size()) << "the page arrived whole: nothing was tested";
    // The loop turned while the run waited: the 20 ms tick went on counting.
    EXPECT_GE(r.ticksDuringRun, 2) << "the tick did not count while the run waited";
    expectRunEndedUnable(r);
}

struct PageCase {
    const char* name;
    QByteArray response;
    const char* logLineStart; // what the top line of the Event Log starts with
};

class HostilePages : public Hostile, public ::testing::WithParamInterface<PageCase> {};

TEST_P(HostilePages, EndWithAnUnableLine) {
    PageServer server;
    server.add(PagePath, {GetParam().response});
    server.add("/loop", {http(302, "text/html", "", "Location: /loop\r\n")});
    const Run r = syncAgainst(server.base());
    EXPECT_TRUE(r.logLine.starts_with(GetParam().logLineStart)) << r.logLine.substr(0, 200);
    EXPECT_EQ(sys().clockSets.size(), 0u);
    expectRunEndedUnable(r);
}

QByteArray garbage(qsizetype n) {
    QByteArray b(n, '\0');
    QRandomGenerator rng(20071214);
    for (char& c : b)
        c = char(rng.bounded(256));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HostilePages,
    ::testing::Values(
        PageCase{"BinaryGarbageAsHtml", http(200, "text/html", garbage(64 * 1024)), "Unable to"},
        PageCase{"BinaryGarbageAsOctets", http(200, "application/octet-stream", garbage(4096)),
                 "Unable to set time with"},
        PageCase{"BinaryGarbageAsPlainText", http(200, "text/plain", garbage(4096)), "Unable to"},
        PageCase{"InvalidUtf8InTheTimeLine",
                 http(200, "text/html",
                      "<body>\xff\xfe"
                      "14/12/07, 1\xc0:00:00\xed\xa0\x80</body>"),
                 "Unable to sync: "},
        PageCase{"InvalidUtf8Everywhere",
                 http(200, "text/plain; charset=utf-8", "\xc3\x28\xa0\xa1\xf8\x88\x80\x80\x80"),
                 "Unable to sync: "},
        PageCase{"RedirectLoop", http(302, "text/html", "", "Location: /loop\r\n"),
                 "Unable to set time with"}),
    [](const auto& info) { return std::string(info.param.name); });

class HostileSettings : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Form1->Timer1->stop();
    }
    void writeSettings(const QByteArray& bytes) {
        QFile f(QString::fromStdString(folderPath() + "Tivanel.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};

TEST_F(HostileSettings, FileOf50MegabytesIsReadToItsLastLine) {
    // Good lines, 50 MB of lines that name no option, and good lines again.
    QByteArray file = "[Tivanel 1.00]\r\nAtomic=0\r\nServer=time.example.org\r\n";
    file.reserve(51 * 1024 * 1024);
    const QByteArray junk = "Unknown=just some text that names no option\r\n";
    while (file.size() < 50 * 1024 * 1024)
        file += junk;
    file += "SyncSec=5\r\nOffsetMin=-7\r\nBeepSuccess=1\r\n";
    writeSettings(file);

    Form1->LoadSettings();
    EXPECT_FALSE(Form1->CheckBox1->isChecked());
    EXPECT_EQ(Form1->Edit1->text(), "time.example.org");
    EXPECT_EQ(Form1->RxSpinEdit4->text(), "5");
    EXPECT_EQ(Form1->RxSpinEdit6->text(), "-7");
    EXPECT_TRUE(Form1->CheckBox3->isChecked());
    EXPECT_TRUE(sys().boxes.empty());
}

TEST_F(HostileSettings, NulBytesDoNotEndTheFile) {
    static const char file[] = "[Tivanel 1.00]\r\nAtomic=0\r\nServer=a\0b\r\n\0\0\0\r\n"
                               "Unknown=\0\r\nSyncMin=7\r\nBeepFail=0\r\n";
    writeSettings(QByteArray(file, sizeof file - 1));
    Form1->LoadSettings();
    EXPECT_FALSE(Form1->CheckBox1->isChecked());
    EXPECT_EQ(Form1->Edit1->text(), QString::fromLatin1("a\0b", 3));
    EXPECT_EQ(Form1->RxSpinEdit3->text(), "7");
    EXPECT_FALSE(Form1->CheckBox2->isChecked());
    EXPECT_TRUE(sys().boxes.empty());
}

} // namespace
