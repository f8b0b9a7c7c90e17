// Sync Now from the button, the menu and the scheduler, against a loopback page server, a
// scripted `net` run through the real /bin/sh, and the fake system for clock and beeps.
#include "tests/app/AppFixture.h"
#include "tests/support/Files.h"
#include "tests/support/PageServer.h"
#include "tests/support/ScopedValue.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "sync/WebPath.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

namespace {

using testsupport::http;
using testsupport::PageServer;
using LDT = platform::LocalDateTime;

class SyncRunTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Form1->Timer1->stop(); // runs start only when a test says so
    }

    void serve(const QByteArray& response, int delayMs = 0) {
        server.add(clocksync::WebPath, {response, delayMs});
    }
    void servePage(const QByteArray& firstLine) {
        serve(http(200, "text/html", "<html><body>" + firstLine + "<br>more</body></html>"));
    }
    // A `net` beside the program that prints `output` and notes that it ran.
    void scriptNet(const std::string& output) {
        const std::string dir = folderPath();
        std::ofstream(dir + "net.out", std::ios::binary) << output;
        std::ofstream(dir + "net", std::ios::binary)
            << "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" << dir << "net.calls'\ncat '" << dir
            << "net.out'\n";
        QFile::setPermissions(QString::fromStdString(dir + "net"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::string netCalls() { return testsupport::readFile(folderPath() + "net.calls"); }
    QStringList log() const {
        QStringList lines;
        for (int i = 0; i < Form8->ListBox1->count(); ++i)
            lines << Form8->ListBox1->item(i)->text();
        return lines;
    }
    bool busy() const { return Form1->RxTrayIcon1->Animated(); }
    std::string status(const char* rest) const { return "Current time at " + server.base() + rest; }

    PageServer server;
    testsupport::ScopedValue<std::string> base{BaseAddress, server.base()};
};

TEST_F(SyncRunTest, WebRepliesSetTheClockAndLogTheStatusLine) {
    struct Row {
        QByteArray firstLine;
        const char* statusRest;
        LDT clock;
    };
    const Row rows[] = {
        {"14/12/07, 15:22:10", " is 14/12/2007 15:22:10", {2007, 12, 14, 15, 22, 11, 0}},
        {"5/3/07, 9:05:03 GMT", " is 5/3/2007 9:05:03", {2007, 3, 5, 9, 5, 4, 0}},
    };
    for (const Row& row : rows) {
        sys().clockSets.clear();
        servePage(row.firstLine);
        Form1->Button3->click();
        EXPECT_EQ(log().value(0).toStdString(), status(row.statusRest));
        ASSERT_EQ(sys().clockSets.size(), 1u);
        EXPECT_EQ(sys().clockSets[0].time, row.clock);
        EXPECT_TRUE(sys().clockSets[0].interactive); // the user clicked
        EXPECT_FALSE(busy());
        EXPECT_EQ(Form1->ListBox1->count(), 2); // the reply's lines are kept
    }
    EXPECT_EQ(sys().beeps, 0);
    EXPECT_EQ(sys().timeChangeBroadcasts, 2);
}

TEST_F(SyncRunTest, PageWithoutTextFailsWithBeep) {
    serve(http(200, "text/html", "<html><body></body></html>"));
    Form1->Button3->click();
    EXPECT_EQ(log(), QStringList({QString::fromStdString(
                         "Unable to set time with " + server.base() + ": the page has no text")}));
    EXPECT_EQ(sys().beeps, 1);
    EXPECT_TRUE(sys().clockSets.empty());
    EXPECT_FALSE(busy());

    Form1->CheckBox2->setChecked(false); // no beep when not asked for
    Form1->Button3->click();
    EXPECT_EQ(sys().beeps, 1);
    EXPECT_EQ(log().size(), 2);
}

// A page the server answers with an error status is no time page, whatever its body says: the
// run fails with the status in its line, at once, without a box and without the clock.
TEST_F(SyncRunTest, AnErrorStatusFailsTheRunWithItsCodeAndNoBox) {
    Form1->CheckBox2->setChecked(true);
    const std::pair<QByteArray, const char*> rows[] = {
        {http(404, "text/html", "<html><body><h1>Not Found</h1></body></html>"),
         ": HTTP 404 Not Found"},
        // A body that reads as a time is not read either.
        {http(500, "text/plain", "14/12/07, 15:22:10\n"), ": HTTP 500 Internal Server Error"},
        {http(302, "text/plain", "14/12/07, 15:22:10\n"), ": HTTP 302 Found"}, // nowhere to go
    };
    for (const auto& [response, reason] : rows) {
        serve(response);
        EXPECT_TRUE(Form1->clickButton3()) << reason;
        EXPECT_EQ(log().value(0).toStdString(),
                  "Unable to set time with " + server.base() + reason);
        EXPECT_TRUE(sys().boxes.empty()) << sys().boxes[0].text;
        EXPECT_TRUE(sys().clockSets.empty());
        EXPECT_FALSE(busy());
    }
    EXPECT_EQ(sys().beeps, 3);
}

// A failed scheduled run is tried again 1, 2, 4 ... minutes later, never later than the
// interval, and the tooltip says when; a run that works brings back the interval. A Sync Now
// that fails starts no retries.
TEST_F(SyncRunTest, AFailedScheduledRunIsRetriedSoonNeverLaterThanTheInterval) {
    Form1->RxSpinEdit2->setText("0");
    Form1->RxSpinEdit3->setText("5");
    Form1->RxSpinEdit4->setText("0");
    // Ticks until the next run has put its line in the Event Log.
    const auto ticksToRun = [this] {
        const qsizetype before = log().size();
        int ticks = 0;
        while (log().size() == before && ticks < 1000) {
            Form1->Timer1Timer();
            ++ticks;
        }
        return ticks;
    };
    const auto hint = [] { return Form1->RxTrayIcon1->hint().toStdString(); };

    serve(http(404, "text/html", "gone"));
    EXPECT_EQ(ticksToRun(), 1); // the first tick
    EXPECT_NE(hint().find("next in 1 min"), std::string::npos) << hint();
    EXPECT_EQ(ticksToRun(), 60);
    EXPECT_NE(hint().find("next in 2 min"), std::string::npos) << hint();
    EXPECT_EQ(ticksToRun(), 120);
    EXPECT_EQ(ticksToRun(), 240);
    EXPECT_EQ(ticksToRun(), 300); // not 480: the interval is 5 min
    EXPECT_EQ(ticksToRun(), 300);
    servePage("14/12/07, 15:22:10");
    EXPECT_EQ(ticksToRun(), 300);
    EXPECT_NE(hint().find("next in 5 min"), std::string::npos) << hint();
    EXPECT_EQ(sys().clockSets.size(), 1u);

    serve(http(404, "text/html", "gone"));
    Form1->Button3->click(); // fails, by hand
    EXPECT_EQ(ticksToRun(), 300);
    EXPECT_EQ(ticksToRun(), 60) << "a failed scheduled run is retried";
}

TEST_F(SyncRunTest, ImpossibleTimeEndsTheRunAfterTheBox) {
    struct Row {
        QByteArray response;
        const char* message; // the box's text
        bool statusLogged;   // the run's own line reached the log before the failure
    };
    const Row rows[] = {
        {http(200, "text/html", "<html><body><h1>Not Found</h1></body></html>"),
         "'Not Found' is not a valid integer value", false},
        {http(200, "text/plain", "31/02/07, 25:61:61\n"), "is not a valid", true},
        // Years other than two digits: never logged as one year and set as another.
        {http(200, "text/plain", "14/12/100, 15:22:10\n"), "'14/12/100' is not a valid date",
         false},
        {http(200, "text/plain", "14/12/1969, 15:22:10\n"), "'14/12/1969' is not a valid date",
         false},
    };
    for (const Row& row : rows) {
        sys().boxes.clear();
        Form8->ListBox1->clear();
        serve(row.response);
        bool busyDuringBox = false;
        sys().onMessageBox = [&](const auto&) { busyDuringBox = busy(); };
        EXPECT_FALSE(Form1->clickButton3()); // the scheduler learns the run failed
        ASSERT_EQ(sys().boxes.size(), 1u);
        EXPECT_EQ(sys().boxes[0].title, "Tivanel");
        EXPECT_EQ(sys().boxes[0].icon, platform::MessageIcon::Error);
        EXPECT_NE(sys().boxes[0].text.find(row.message), std::string::npos) << sys().boxes[0].text;
        EXPECT_TRUE(busyDuringBox);
        // Once the box is closed: a line at the top, the fail beep, and no longer busy.
        EXPECT_EQ(log().value(0).toStdString(), "Unable to sync: " + sys().boxes[0].text);
        EXPECT_EQ(log().size(), row.statusLogged ? 2 : 1);
        EXPECT_FALSE(busy());
        EXPECT_TRUE(sys().clockSets.empty());
    }
    EXPECT_EQ(sys().beeps, 4);
}

TEST_F(SyncRunTest, ScheduledRunReadsAnOffsetStillBeingTypedWithinItsRange) {
    servePage("14/12/07, 15:22:10");
    Form1->RxSpinEdit5->setText("99999"); // typed, the field not yet left
    Form1->Timer1Timer(); // 23:59:58 + 1 s reaches the 12-hour interval: a run starts
    ASSERT_EQ(sys().clockSets.size(), 1u);
    EXPECT_EQ(sys().clockSets[0].time, (LDT{2007, 12, 15, 15, 22, 11, 0})); // 24 h ahead
    EXPECT_EQ(Form1->RxSpinEdit5->text(), "99999");
}

// Exit chosen while a failed run's box is open: once the box is closed that run says no more.
TEST_F(SyncRunTest, ExitWhileTheErrorBoxIsOpenLeavesNoLineAndNoBeep) {
    serve(http(200, "text/plain", "31/02/07, 12:00:00\n"));
    QSignalSpy ending(Form1, &TForm1::processEnding);
    sys().onMessageBox = [](const auto&) { Form1->Exit1->trigger(); };
    Form1->Button3->click();
    ASSERT_EQ(sys().boxes.size(), 1u);
    ASSERT_EQ(ending.count(), 1);
    EXPECT_EQ(ending.at(0).at(0).toInt(), 0);
    EXPECT_EQ(log(), QStringList({QString::fromStdString(status(" is 31/02/2007 12:00:00"))}));
    EXPECT_EQ(sys().beeps, 0);
    EXPECT_TRUE(sys().clockSets.empty());
}

// The box of a failed Sync Now from the options window is that window's; a scheduled run that
// fails while no window is shown gives a box that belongs to none.
TEST_F(SyncRunTest, ErrorBoxBelongsToTheOptionsWindowWhenItIsShown) {
    serve(http(200, "text/plain", "31/02/07, 12:00:00\n"));
    Form1->RxTrayIcon1->setActive(true); // as after start-up
    Form1->clickButton3();
    Form1->Options1->trigger();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Button3->click();
    ASSERT_EQ(sys().boxes.size(), 2u);
    EXPECT_EQ(sys().boxes[0].owner, nullptr);
    EXPECT_EQ(sys().boxes[1].owner, Form1);
}

TEST_F(SyncRunTest, ScheduledRunEndingOnAnErrorLeavesTheCountUnwritten) {
    serve(http(200, "text/plain", "31/02/07, 12:00:00\n"));
    Form1->Timer1Timer(); // 23:59:58 + 1 s reaches the 12-hour interval: a run starts
    EXPECT_EQ(sys().boxes.size(), 1u);
    EXPECT_EQ(Form1->Label3->text(), "23:59:58");
    servePage("14/12/07, 15:22:10");
    Form1->Timer1Timer();
    EXPECT_EQ(Form1->Label3->text(), "0:0:0");
    EXPECT_EQ(sys().clockSets.size(), 1u);
}

TEST_F(SyncRunTest, SyncNowDuringARunLeavesNoTrace) {
    servePage("14/12/07, 15:22:10");
    serve(http(200, "text/plain", "14/12/07, 15:22:10\n"), 300);
    QTimer::singleShot(50, Form1, [] {
        Form1->Button3->click();
        Form1->SyncNow1->trigger();
        Form1->clickButton3();
    });
    Form1->Button3->click();
    EXPECT_EQ(log().size(), 1);
    EXPECT_EQ(sys().clockSets.size(), 1u);
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(sys().beeps, 0);
}

TEST_F(SyncRunTest, ExitDuringARunEndsAtOnceWithoutALogLine) {
    server.add(clocksync::WebPath, {{}, 0, true}); // accepts and never answers
    QSignalSpy ending(Form1, &TForm1::processEnding);
    QTimer::singleShot(100, Form1, [] { Form1->Exit1->trigger(); });
    Form1->Button3->click();
    ASSERT_EQ(ending.count(), 1);
    EXPECT_EQ(ending.at(0).at(0).toInt(), 0);
    EXPECT_EQ(Form8->ListBox1->count(), 0);
    EXPECT_TRUE(sys().boxes.empty());
    EXPECT_TRUE(sys().clockSets.empty());
}

TEST_F(SyncRunTest, EventLogKeepsTheNewestThousand) {
    for (int i = 0; i < 1000; ++i)
        Form8->ListBox1->insertItem(0, QString::number(i));
    servePage("14/12/07, 15:22:10");
    Form1->SyncNow1->trigger();
    EXPECT_EQ(Form8->ListBox1->count(), 1000);
    EXPECT_EQ(log().value(0).toStdString(), status(" is 14/12/2007 15:22:10"));
    EXPECT_EQ(log().value(1), "999");
    EXPECT_EQ(log().value(999), "1"); // "0", the oldest, went
}

TEST_F(SyncRunTest, ScheduledRunNeverAsksForAuthorisation) {
    servePage("14/12/07, 15:22:10");
    Form1->clickButton3();
    ASSERT_EQ(sys().clockSets.size(), 1u);
    EXPECT_FALSE(sys().clockSets[0].interactive);
}

class LocalServerTest : public SyncRunTest {
protected:
    void SetUp() override {
        SyncRunTest::SetUp();
        Form1->CheckBox1->setChecked(false);
        sys().clock = {2007, 12, 14, 15, 22, 10, 0};
    }
};

TEST_F(LocalServerTest, CommandOutputIsTheStatusAndTheClockIsSetFromItsReading) {
    scriptNet("Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10\r\n\r\n"
              "The command completed successfully.\r\n");
    Form1->RxSpinEdit5->setValue(1);
    Form1->Button3->click();
    EXPECT_EQ(netCalls(), "time \\127.0.0.1 /set /yes\n"); // the shell halves the backslashes
    EXPECT_EQ(log(), QStringList({"Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10"}));
    ASSERT_EQ(sys().clockSets.size(), 1u);
    EXPECT_EQ(sys().clockSets[0].time, (LDT{2007, 12, 14, 16, 22, 11, 0})); // +1 h +1 s
    EXPECT_EQ(Form1->Memo1->toPlainText().toStdString(),
              "Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10\n\n"
              "The command completed successfully.");
}

TEST_F(LocalServerTest, ExitWhileTheCommandRunsEndsItAtOnce) {
    scriptNet("");
    std::ofstream(folderPath() + "net", std::ios::app) << "exec sleep 30\n";
    QTimer::singleShot(100, Form1, [] { Form1->Exit1->trigger(); });
    QElapsedTimer took;
    took.start();
    Form1->Button3->click();
    EXPECT_LT(took.elapsed(), 20000); // did not wait for the command
    EXPECT_TRUE(platform::isEnding());
    EXPECT_EQ(Form8->ListBox1->count(), 0);
    EXPECT_TRUE(sys().clockSets.empty());
}

TEST_F(LocalServerTest, UnknowLineFailsWithoutBeep) {
    scriptNet("Unknown host\r\n");
    Form1->Button3->click();
    EXPECT_EQ(log(), QStringList({"Unknown host"}));
    EXPECT_EQ(sys().beeps, 0);
    EXPECT_TRUE(sys().clockSets.empty());
    EXPECT_FALSE(busy());
}

TEST_F(LocalServerTest, NoOutputFailsWithBeep) {
    scriptNet("");
    Form1->Edit1->setText("ntp.example");
    Form1->Button3->click();
    EXPECT_EQ(log(), QStringList({"Unable to set time with \\\\ntp.example"}));
    EXPECT_EQ(sys().beeps, 1);
    EXPECT_TRUE(sys().clockSets.empty());
}

TEST_F(LocalServerTest, ServerTextsThatCouldSteerTheCommandAreNeverRun) {
    scriptNet("Current time at \\\\x is 1/1/2007 0:0:0\r\n");
    const char* texts[] = {"a b", "a&b", "a|b", "a;touch x", "$(id)", "`id`", "a\nb", "a>b"};
    for (const char* text : texts) {
        Form8->ListBox1->clear();
        Form1->Edit1->setText(QString::fromUtf8(text));
        Form1->Button3->click();
        // The status line is the first line of the status text.
        const std::string status = std::string("Unable to set time with \\\\") + text +
                                   ": the server may hold only letters, digits, '.', '-' and '_'";
        EXPECT_EQ(log().value(0).toStdString(), status.substr(0, status.find('\n')));
    }
    EXPECT_EQ(netCalls(), "");
    EXPECT_EQ(sys().beeps, int(std::size(texts)));
    EXPECT_TRUE(sys().clockSets.empty());
}

} // namespace

namespace {

// The regional settings the real system layer reads with LC_ALL=`name`, taken from a process
// of its own (the system locale is read once per process).
platform::LocaleSettings systemLocale(const char* name) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"LANG", "LANGUAGE", "LC_TIME", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(name));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TIVANEL_LOCALE_PROBE), {});
    platform::LocaleSettings l;
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        ADD_FAILURE() << "the locale probe did not end well under " << name;
        return l;
    }
    const QList<QByteArray> f = probe.readAllStandardOutput().split('\n');
    if (f.size() < 8) {
        ADD_FAILURE() << "the locale probe printed too little under " << name;
        return l;
    }
    l.shortDatePattern = f[0].toStdString();
    l.dateSeparator = f[1].isEmpty() ? '\0' : f[1].at(0);
    l.timeSeparator = f[2].isEmpty() ? '\0' : f[2].at(0);
    l.twentyFourHour = f[3] == "1";
    l.hourLeadingZero = f[4] == "1";
    l.amDesignator = f[5].toStdString();
    l.pmDesignator = f[6].toStdString();
    l.markerBeforeTime = f[7] == "1";
    return l;
}

} // namespace

// Whatever the regional settings, a run sets the clock to the true date or not at all (the
// conversion's message in a box). A day of the month of 12 or less could pass for a month.
TEST_F(SyncRunTest, EveryLocaleSetsTheTrueDateOrNone) {
    struct Row {
        const char* locale;
        bool webSets, localSets; // the clock is set: from the page; after `net time`
    };
    const Row rows[] = {
        {"C", true, true},
        {"C.UTF-8", true, true},
        {"POSIX", true, true},
        {"en_GB.UTF-8", true, true},
        {"en_US.UTF-8", true, false},  // 12-hour clock text
        {"de_DE.UTF-8", false, false}, // "dd.MM.yy": no "/"
        {"fr_FR.UTF-8", true, true},
        {"ja_JP.UTF-8", true, true},
    };
    struct Day {
        QByteArray pageLine;
        LDT truth; // the page's time, or the local clock after `net time`, plus one second
    };
    const Day days[] = {
        {"05/03/07, 15:22:10", {2007, 3, 5, 15, 22, 11, 0}},
        {"14/12/07, 15:22:10", {2007, 12, 14, 15, 22, 11, 0}},
    };
    scriptNet("Current time at \\\\127.0.0.1 is the server's\r\n");
    for (const Row& row : rows) {
        const platform::LocaleSettings locale = systemLocale(row.locale);
        for (const Day& day : days) {
            for (const bool web : {true, false}) {
                SCOPED_TRACE(std::string(row.locale) + (web ? " page " : " net time ") +
                             day.pageLine.toStdString() + ", short date " +
                             locale.shortDatePattern);
                sys().localeSettings = locale;
                sys().clockSets.clear();
                sys().boxes.clear();
                Form1->CheckBox1->setChecked(web);
                servePage(day.pageLine);
                sys().clock = day.truth;
                sys().clock.second -= 1; // as the clock reads after `net time`
                Form1->Button3->click();
                const bool sets = web ? row.webSets : row.localSets;
                if (sets) {
                    ASSERT_EQ(sys().clockSets.size(), 1u)
                        << (sys().boxes.empty() ? "" : sys().boxes[0].text);
                    EXPECT_EQ(sys().clockSets[0].time, day.truth);
                } else {
                    EXPECT_TRUE(sys().clockSets.empty());
                    ASSERT_EQ(sys().boxes.size(), 1u);
                    EXPECT_NE(sys().boxes[0].text.find("is not a valid"), std::string::npos)
                        << sys().boxes[0].text;
                }
                EXPECT_FALSE(busy());
            }
        }
    }
}
