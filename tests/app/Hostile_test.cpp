// Hostile peers and files: a page far beyond the reader's bound, a server that trickles, binary
// garbage, text that is not UTF-8, a redirect loop, and settings files that are huge or hold NUL
// bytes. The program must stay responsive (the one-second tick keeps counting while a run
// waits), end every run with an "Unable" line, and lose none of the good settings.
#include "AppFixture.h"
#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/desktop/WebBrowser.h"
#include "platform/text/OneLine.h"
#include "sources/BrowserSource.h"
#include "sync/WebPath.h"
#include "tests/support/Compress.h"
#include "tests/support/PageServer.h"
#include "tests/support/ScopedValue.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <zlib.h>

namespace {

using testsupport::http;
using testsupport::PageServer;

constexpr const char* PagePath = clocksync::WebPath;

// Answers every request with `head` and then a body produced piece by piece: `piece(i)` gives
// the i-th piece (empty: the body is complete), sent once the previous one is out and, when
// `gapMs` is set, that long after it. Counts the bytes it sent, and notes when the reader closed
// the connection.
class StreamServer {
public:
    StreamServer(qint64 contentLength, std::function<QByteArray(qint64)> piece, int gapMs = 0)
        : StreamServer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                           QByteArray::number(contentLength) + "\r\n\r\n",
                       std::move(piece), gapMs) {}
    StreamServer(QByteArray head, std::function<QByteArray(qint64)> piece, int gapMs = 0)
        : head_(std::move(head)), piece_(std::move(piece)), gapMs_(gapMs) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    ~StreamServer() {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>())
            delete s;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    qint64 sent = 0;
    int readerClosed = 0; // connections the reader closed before the body was complete

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto next = std::make_shared<qint64>(-1);
            auto sendNext = [this, socket, next] {
                if (socket->state() != QAbstractSocket::ConnectedState || *next == -2)
                    return;
                const QByteArray p = piece_(++*next);
                if (p.isEmpty()) {
                    *next = -2; // complete
                    socket->disconnectFromHost();
                    return;
                }
                sent += socket->write(p);
            };
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, next, sendNext] {
                                 if (*next >= 0 || !socket->readAll().contains("\r\n\r\n"))
                                     return;
                                 *next = -1;
                                 socket->write(head_);
                                 sendNext();
                             });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, next] {
                if (*next != -2)
                    ++readerClosed;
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
    QByteArray head_;
    std::function<QByteArray(qint64)> piece_;
    int gapMs_;
};

class Hostile : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Form1->Timer1->stop();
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

    testsupport::ScopedValue<std::string> base{BaseAddress};
    testsupport::ScopedValue<int> timeout{&bSource::fetchTimeout, &bSource::setFetchTimeout};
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
    EXPECT_EQ(r.logLine, "Unable to set time with " + server.base() + ": no answer within 1.5 s");
    EXPECT_LT(server.sent, page.size()) << "the page arrived whole: nothing was tested";
    // The loop turned while the run waited: the 20 ms tick went on counting.
    EXPECT_GE(r.ticksDuringRun, 2) << "the tick did not count while the run waited";
    expectRunEndedUnable(r);
}

// A gzip stream of `zeros` bytes of zeros: a few hundred bytes for every megabyte it unpacks to.
QByteArray gzipOfZeros(qint64 zeros) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray block(1 << 20, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = zeros; left >= 0; left -= block.size()) {
        const bool last = left <= block.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
        z.avail_in = uInt(last ? left : block.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&z);
    return out;
}

const QByteArray GoodPage = "<html><body>14/12/07, 10:00:00<br></body></html>";

// The whole of `body` in pieces of `size` bytes.
std::function<QByteArray(qint64)> piecesOf(QByteArray body, qsizetype size) {
    return [body = std::move(body), size](qint64 i) { return body.mid(i * size, size); };
}

// Transfers that misbehave in the response head or in how the body is framed or coded.
struct TransferCase {
    const char* name;
    std::function<std::unique_ptr<StreamServer>()> server;
    const char* logLineStart;
    bool readerCloses; // the reader must drop the connection before the server is through
};

class HostileTransfers : public Hostile, public ::testing::WithParamInterface<TransferCase> {};

// Each run ends as it should, a transfer that goes on is dropped by the reader, and the next
// run against a healthy page works at once.
TEST_P(HostileTransfers, EndAndLeaveTheReaderReady) {
    bSource::setFetchTimeout(3000);
    const std::unique_ptr<StreamServer> server = GetParam().server();
    const Run r = syncAgainst(server->base());
    EXPECT_TRUE(r.logLine.starts_with(GetParam().logLineStart)) << r.logLine.substr(0, 200);
    EXPECT_FALSE(Form1->RxTrayIcon1->Animated()) << "the busy state did not end";
    if (GetParam().readerCloses) {
        QTimer guard;
        guard.start(5000);
        platform::waitUntil([&] { return server->readerClosed > 0 || !guard.isActive(); });
        EXPECT_GT(server->readerClosed, 0) << "the reader kept the transfer open";
    }

    PageServer healthy;
    healthy.add(PagePath, {http(200, "text/html", GoodPage)});
    const Run next = syncAgainst(healthy.base());
    EXPECT_EQ(next.logLine, "Current time at " + healthy.base() + " is 14/12/2007 10:00:00");
}

const QByteArray HeadStart = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
const QByteArray FillerLines =
    QByteArray("X-Filler: " + QByteArray(1000, 'a') + "\r\n").repeated(64);

INSTANTIATE_TEST_SUITE_P(
    Transfers, HostileTransfers,
    ::testing::Values(
        TransferCase{"EndlessHeader",
                     [] {
                         return std::make_unique<StreamServer>(HeadStart,
                                                               [](qint64) { return FillerLines; });
                     },
                     "Unable to set time with", true},
        TransferCase{"EndlessHeaderTrickling",
                     [] {
                         return std::make_unique<StreamServer>(
                             HeadStart, [](qint64) { return QByteArray("X-Filler: a\r\n"); }, 20);
                     },
                     "Unable to set time with", true},
        TransferCase{"TwoDifferentLengths",
                     [] {
                         return std::make_unique<StreamServer>(
                             HeadStart + "Content-Length: 5\r\nContent-Length: " +
                                 QByteArray::number(GoodPage.size()) + "\r\n\r\n",
                             piecesOf(GoodPage, GoodPage.size()));
                     },
                     "Unable to set time with", false},
        TransferCase{"GzipBomb",
                     [] {
                         const QByteArray bomb = gzipOfZeros(256LL << 20);
                         return std::make_unique<StreamServer>(
                             HeadStart + "Content-Encoding: gzip\r\nContent-Length: " +
                                 QByteArray::number(bomb.size()) + "\r\n\r\n",
                             piecesOf(bomb, 4096), 5);
                     },
                     "Unable to set time with", true},
        // The server closes before the compressed page's stream ended: what was inflated is
        // a time cut short, never a time to set.
        TransferCase{"GzipPageCutByTheClose",
                     [] {
                         const QByteArray packed = testsupport::gzipped(GoodPage);
                         return std::make_unique<StreamServer>(
                             HeadStart + "Content-Encoding: gzip\r\n\r\n",
                             piecesOf(packed.left(packed.size() - 12), 5));
                     },
                     "Unable to set time with", false},
        TransferCase{"ChunkedGzipPage",
                     [] {
                         const QByteArray packed = testsupport::compressed(GoodPage);
                         QByteArray body;
                         for (qsizetype at = 0; at < packed.size(); at += 7) {
                             const QByteArray piece = packed.mid(at, 7);
                             body +=
                                 QByteArray::number(piece.size(), 16) + ";x=y\r\n" + piece + "\r\n";
                         }
                         body += "0\r\nX-Trailer: 1\r\n\r\n";
                         return std::make_unique<StreamServer>(
                             HeadStart +
                                 "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n",
                             piecesOf(body, 5));
                     },
                     "Current time at", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A first line of megabytes reaches the Event Log and the error box cut to a bound.
TEST_F(Hostile, HugeFirstLinesAreCutInTheLogAndTheBox) {
    QByteArray garbage(900 * 1000, 'x');
    QRandomGenerator rng(1214);
    for (char& c : garbage)
        c = "0123456789abcdef"[rng.bounded(16)]; // no separator: one field
    const QByteArray padded = "14/12/07, " + QByteArray(900 * 1000, '0') + "10:00:00";
    PageServer server;
    server.add("/garbage" + QByteArray(PagePath), {http(200, "text/plain", garbage)});
    server.add("/padded" + QByteArray(PagePath), {http(200, "text/plain", padded)});
    auto shown = [](const std::string& s) { return QString::fromStdString(s).size(); };

    const Run bad = syncAgainst(server.base() + "/garbage");
    ASSERT_EQ(sys().boxes.size(), 1u);
    EXPECT_LE(shown(sys().boxes[0].text), qsizetype(platform::MaxShownChars));
    EXPECT_TRUE(sys().boxes[0].text.ends_with("\u2026"));
    EXPECT_TRUE(bad.logLine.starts_with("Unable to sync: ")) << bad.logLine.substr(0, 100);
    EXPECT_LE(shown(bad.logLine), qsizetype(platform::MaxShownChars));
    expectRunEndedUnable(bad);

    const Run good = syncAgainst(server.base() + "/padded");
    EXPECT_TRUE(good.logLine.starts_with("Current time at ")) << good.logLine.substr(0, 100);
    EXPECT_TRUE(good.logLine.ends_with("\u2026"));
    EXPECT_LE(shown(good.logLine), qsizetype(platform::MaxShownChars));
    EXPECT_EQ(sys().clockSets.size(), 1u);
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
                 "Unable to set time with"},
        // The parser would copy every open formatting element into each paragraph: gigabytes
        // for the first, a quarter of a minute of work for the second.
        PageCase{"ManyDifferentFormattingTags",
                 http(200, "text/html",
                      [] {
                          QByteArray page;
                          for (int i = 0; page.size() < 200 * 1000; ++i)
                              page += "<b id=a" + QByteArray::number(i) + "><p>x";
                          return page;
                      }()),
                 "Unable to set time with"},
        PageCase{"RepeatedFormattingRuns",
                 http(200, "text/html",
                      QByteArray("<b><i><u><s><em><strong><font><nobr>").repeated(27000)),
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

TEST_F(HostileSettings, FileOf50MegabytesIsReadOnlyUpToItsBound) {
    // Good lines, 50 MB of lines that name no option, and good lines again: only the whole
    // lines of the file's first part count, so the last ones leave their options as they were.
    QByteArray file = "[Tivanel 1.00]\r\nAtomic=0\r\nServer=time.example.org\r\n";
    file.reserve(51 * 1024 * 1024);
    const QByteArray junk = "Unknown=just some text that names no option\r\n";
    while (file.size() < 50 * 1024 * 1024)
        file += junk;
    file += "SyncSec=5\r\nOffsetMin=-7\r\nBeepSuccess=1\r\n";
    writeSettings(file);
    const std::string syncSec = Form1->RxSpinEdit4->text();
    const std::string offsetMin = Form1->RxSpinEdit6->text();
    const bool beepSuccess = Form1->CheckBox3->isChecked();

    Form1->LoadSettings();
    EXPECT_FALSE(Form1->CheckBox1->isChecked());
    EXPECT_EQ(Form1->Edit1->text(), "time.example.org");
    EXPECT_EQ(Form1->RxSpinEdit4->text(), syncSec);
    EXPECT_EQ(Form1->RxSpinEdit6->text(), offsetMin);
    EXPECT_EQ(Form1->CheckBox3->isChecked(), beepSuccess);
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
