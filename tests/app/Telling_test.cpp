// How the program tells the user what happened beyond the Event Log line: the reason in a
// failed local-server line, notifications on a change of result, the tray icon's tooltip, the
// offset that misses the time zone, and a still icon while an error box waits.
#include "tests/app/AppFixture.h"
#include "tests/support/Files.h"
#include "tests/support/PageServer.h"
#include "tests/support/ScopedValue.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Zone.h"
#include "sync/Notices.h"
#include "sync/WebPath.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

namespace {

using testsupport::http;
using Notification = testsupport::FakeSystem::Notification;

// What a successful `net` prints, CRLF line ends and closing sentence included. Each pair of
// backslashes in the source is one in the text, so the server name starts with two.
constexpr const char* NetSuccess = "Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10\r\n\r\n"
                                   "The command completed successfully.\r\n";
// The first line of that output without its line end, which is what the Event Log shows for a good
// run.
constexpr const char* GoodLine = "Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10";
constexpr const char* NoAnswer = "net: no answer from 127.0.0.1 port 123 after 3 tries";
// Advice that goes before the failure line in the notification and the tooltip. The Event Log line
// does not carry it.
const std::string NoAnswerAdvice =
    "The time server does not answer: check the server name in Options, and that it serves time";

class Telling : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Form1->Timer1->stop(); // runs start only when a test says so
        // Unchecked, runs ask the local server through the scripted `net`. Tests that need the web
        // page check the box again and serve a page.
        Form1->CheckBox1->setChecked(false);
    }
    // A `net` beside the program that prints `output` and writes `errors` to standard error.
    void scriptNet(const std::string& output, const std::string& errors = "") {
        // The texts go into files of their own and the script only prints them with cat, so
        // quotes, dollar signs or escape bytes in them never pass through the shell's parsing.
        const std::string dir = folderPath();
        // Each stream is a temporary that closes at the end of its statement, so all three files
        // are complete before a run can start the script.
        std::ofstream(dir + "net.out", std::ios::binary) << output;
        std::ofstream(dir + "net.err", std::ios::binary) << errors;
        std::ofstream(dir + "net", std::ios::binary)
            << "#!/bin/sh\ncat '" << dir << "net.out'\ncat '" << dir << "net.err' >&2\n";
        // A newly created file has no execute bit, and without it the script could not be run as a
        // command.
        QFile::setPermissions(QString::fromStdString(dir + "net"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void serve(const QByteArray& response) { server.add(clocksync::WebPath, {response, 0}); }
    // New lines go in at the top of the Event Log, so row 0 is the latest run's. Needs at least
    // one line in the list.
    std::string topLine() const { return Form8->ListBox1->item(0)->text().toStdString(); }
    std::string hint() const { return Form1->RxTrayIcon1->hint().toStdString(); }
    // Formats the fake clock, not the real one, so the text is the same however long a test takes.
    // Call it before changing sys().clock if the earlier time is wanted.
    std::string timeNow() { return platform::longTimeText(sys().clock, sys().localeSettings); }

    // The declaration order matters: base takes its address from server. On the way out base goes
    // first, so BaseAddress is restored before the server it points to is gone.
    testsupport::PageServer server;
    testsupport::ScopedValue<std::string> base{BaseAddress, server.base()};
};

} // namespace

TEST_F(Telling, AFailedLocalServerLineSaysWhy) {
    const struct {
        const char* name;
        // The rows differ in where the reason comes from. In the second the prompt line is dropped
        // and the line after it is used; in the third the escape byte 033 is shown as the text
        // \x1b; in the last the name itself is refused because of the ';', so the reason is not
        // taken from the command's output.
        std::string server, errors, line;
    } rows[] = {
        {"no answer from the server", "127.0.0.1", std::string(NoAnswer) + "\n",
         "Unable to set time with \\\\127.0.0.1: " + std::string(NoAnswer)},
        {"the clock set refused, after the question", "127.0.0.1",
         "Set the clock? (Y/N) \nnet: could not set the clock: Permission denied; the time "
         "service cannot be reached (No such file or directory)\n",
         "Unable to set time with \\\\127.0.0.1: net: could not set the clock: Permission denied; "
         "the time service cannot be reached (No such file or directory)"},
        {"a reason that would act on a terminal", "localhost", "net: bad\033[2Jname\n",
         "Unable to set time with \\\\localhost: net: bad\\x1b[2Jname"},
        {"a command that gave no reason", "127.0.0.1", "", "Unable to set time with \\\\127.0.0.1"},
        {"a server text that is never run", "a;b", "",
         "Unable to set time with \\\\a;b: the server may hold only letters, digits, '.', '-' and "
         "'_'"},
    };
    for (const auto& row : rows) {
        scriptNet("", row.errors);
        Form1->Edit1->setText(QString::fromStdString(row.server));
        // The count runs on over all rows, so each row compares with its own starting value.
        const int beeps = sys().beeps;
        Form1->Button3->click();
        EXPECT_EQ(topLine(), row.line) << row.name;
        EXPECT_EQ(sys().beeps, beeps + 1) << row.name; // still the failure it was
        EXPECT_FALSE(Form1->RxTrayIcon1->Animated()) << row.name;
    }
    EXPECT_TRUE(sys().clockSets.empty());
}

TEST_F(Telling, NotificationsComeWhenTheResultChangesNeverPerRun) {
    const std::string failed = "Unable to set time with \\\\127.0.0.1: " + std::string(NoAnswer);
    // The whole Event Log line for a refused set. The run table needs only its reason, and
    // substr(25) below cuts off "Unable to set the clock: ", which is 25 characters long.
    const std::string refused =
        "Unable to set the clock: Permission denied; the time service refused: Access denied";
    // The runs build on each other and their order is the test: a notification is expected only
    // when the outcome differs from the run before, so moving or removing a row changes what the
    // next one should add.
    const struct {
        const char* name;
        std::string netOut, netErr;
        bool clockRefused;
        std::vector<Notification> added; // by this run
    } runs[] = {
        {"first failure",
         "",
         std::string(NoAnswer) + "\n",
         false,
         {{"Tivanel: the clock was not synchronised", NoAnswerAdvice + "\n" + failed}}},
        {"the same failure again", "", std::string(NoAnswer) + "\n", false, {}},
        {"success after failures",
         NetSuccess,
         "",
         false,
         {{"Tivanel: the clock is synchronised again", GoodLine}}},
        {"success again", NetSuccess, "", false, {}},
        {"the clock set refused after a success",
         NetSuccess,
         "",
         true,
         {{"Tivanel: the clock was not synchronised",
           "The time service refused to set the clock: see SETTING THE CLOCK in \"man "
           "tivanel\"\nUnable to set the clock: Permission denied"}}},
        {"refused again", NetSuccess, "", true, {}},
    };
    for (const auto& run : runs) {
        scriptNet(run.netOut, run.netErr);
        sys().clockResult = run.clockRefused ? platform::ClockResult{false, refused.substr(25)}
                                             : platform::ClockResult{};
        // Remembers how many notifications there were, so that the tail copied after the click is
        // this run's share, empty for a repeated outcome.
        const std::size_t before = sys().notifications.size();
        Form1->Button3->click();
        const std::vector<Notification> added(sys().notifications.begin() + long(before),
                                              sys().notifications.end());
        EXPECT_EQ(added, run.added) << run.name;
    }
}

TEST_F(Telling, WithoutANotificationServiceTheRunsGoOn) {
    // No notification can be delivered from here on. The failure and the success below are both
    // changes that would normally be notified, so both paths meet the missing service.
    sys().notificationBus = false;
    scriptNet("", std::string(NoAnswer) + "\n");
    Form1->RxTrayIcon1->setActive(true);
    Form1->Button3->click();
    EXPECT_EQ(topLine(), "Unable to set time with \\\\127.0.0.1: " + std::string(NoAnswer));
    scriptNet(NetSuccess);
    Form1->Button3->click();
    EXPECT_EQ(topLine(), GoodLine);
    // One set, from the second run; the first failed before it had a time to set.
    EXPECT_EQ(sys().clockSets.size(), 1u);
    EXPECT_TRUE(sys().notifications.empty());
}

TEST_F(Telling, TheTrayIconTellsTheLastRunAndTheNext) {
    Form1->Label3->setText("0:0:1"); // one second after a scheduled run
    // Setting the label by hand does not refresh the tooltip, hence the direct call. With the
    // 12-hour interval, 12:00:00 less 0:00:01 leaves 11:59:59, and the seconds are dropped.
    Form1->updateTrayHint();
    EXPECT_EQ(hint(), "Tivanel\nNo run yet\nnext in 11 h 59 min");

    scriptNet("", std::string(NoAnswer) + "\n");
    Form1->Button3->click();
    // What to do comes first; the line is cut to fit: the reason's end gives way.
    const std::string head = "Tivanel\n" + NoAnswerAdvice + "\nLast run " + timeNow() +
                             ": Unable to set time with \\\\127.0.0.1: net: no answer from";
    // Only the beginning is compared, as the exact place of the cut depends on the space left by
    // the texts before it.
    EXPECT_EQ(hint().substr(0, head.size()), head) << hint();
    // The ellipsis stands directly before the last line, so the cut took the end of the reason and
    // left the next run readable.
    EXPECT_NE(hint().find("\u2026\nnext in 11 h 59 min"), std::string::npos) << hint();
    EXPECT_EQ(hint().find("after 3 tries"), std::string::npos) << hint();

    // Another hour makes the second run's time text differ from the first's, so a tooltip that
    // kept the old time would fail.
    sys().clock.hour = 16;
    scriptNet(NetSuccess);
    Form1->Button3->click();
    EXPECT_EQ(hint(), "Tivanel\nLast run " + timeNow() + ": " + GoodLine + "\nnext in 11 h 59 min");

    // The scheduler's tick moves the next run on; a 24-hour interval has none.
    Form1->Label3->setText("0:10:0");
    // The tick first adds its second: 12:00:00 less 0:10:01 leaves 11:49:59, shown as 49 minutes.
    // Without the tick it would be 50.
    Form1->Timer1Timer();
    // Takes what follows the last newline, the line about the next run, and leaves the lines above
    // it out of the check.
    EXPECT_EQ(hint().substr(hint().rfind('\n') + 1), "next in 11 h 49 min");
    Form1->RxSpinEdit2->setValue(24);
    Form1->Timer1Timer();
    EXPECT_EQ(hint().substr(hint().rfind('\n') + 1), "no scheduled runs");
}

// A refused clock set: the Event Log keeps the whole line, while the notification and the
// tooltip lead with what the user can do and leave the bus and the rights to the Event Log.
TEST_F(Telling, AFailureLeadsWithWhatToDoAndKeepsTheDetailForTheEventLog) {
    // The dots make the reason far longer than the short texts elsewhere, so the Event Log check
    // also proves that a line of this length is kept whole in its row.
    const std::string detail = "the time service refused: Interactive authentication required.; "
                               "a polkit rule for org.freedesktop.timedate1.set-time would allow "
                               "it; cap_sys_time on the program lets it set the clock itself" +
                               std::string(400, '.');
    const std::string join = "Tivanel may not set the clock: add yourself to the group tivanel "
                             "(sudo adduser $USER tivanel) and log in again";
    const struct {
        const char* name;
        // Tells the fake system whether joining the group would help. The refusal is the same in
        // both rows; only the advice may differ.
        bool groupHelps;
        std::string advice;
    } rows[] = {
        {"the package's rule would let a member", true, join},
        {"no rule of the package's, or a member already", false,
         "Tivanel may not set the clock: see SETTING THE CLOCK in \"man tivanel\""},
    };
    for (const auto& row : rows) {
        sys().clockResult = {}; // a success first: the next failure is notified
        scriptNet(NetSuccess);
        Form1->Button3->click();
        // In the second row the success itself is a change after the refusal of the first, and so
        // is notified. Clearing here leaves only the refusal's notification to be counted.
        sys().notifications.clear();
        sys().clockGroupHelps = row.groupHelps;
        sys().clockResult = {false, "Permission denied; " + detail};
        scriptNet(NetSuccess);
        Form1->Button3->click();
        EXPECT_EQ(topLine(), "Unable to set the clock: Permission denied; " + detail) << row.name;
        ASSERT_EQ(sys().notifications.size(), 1u) << row.name;
        // The body stops at the first semicolon of the reason: "Permission denied" stays, and the
        // service, the rule and the capability are left to the Event Log.
        EXPECT_EQ(sys().notifications[0].body,
                  row.advice + "\nUnable to set the clock: Permission denied")
            << row.name;
        // Compares all but the last line, which tells of the next run and is not the subject here.
        EXPECT_EQ(hint().substr(0, hint().rfind('\n')),
                  "Tivanel\n" + row.advice + "\nLast run " + timeNow() +
                      ": Unable to set the clock: Permission denied")
            << row.name;
    }
}

TEST_F(Telling, ACutEventLogRowShowsItsWholeLineOnHover) {
    // The tags are part of the test: a tooltip can be read as rich text, where an unescaped <b>
    // would vanish instead of being shown.
    const std::string longLine =
        "Unable to sync: '<b>" + std::string(1500, 'x') + "</b>' is not a valid integer value";
    Form1->addLogLine(longLine);
    Form1->addLogLine("Current time at \\\\127.0.0.1 is 14/12/2007 15:22:10");
    // Row 1, because the short line added afterwards took the top.
    const QListWidgetItem* cut = Form8->ListBox1->item(1);
    EXPECT_TRUE(cut->text().endsWith(QStringLiteral("\u2026")));
    // Turning the tooltip's HTML back into plain text gives what a reader sees, so equality proves
    // both that the line is complete and that its tags were escaped.
    QTextDocument shown; // the tooltip as it is drawn
    shown.setHtml(cut->toolTip());
    EXPECT_EQ(shown.toPlainText().toStdString(), longLine);
    EXPECT_EQ(Form8->ListBox1->item(0)->toolTip(), QString()); // shown whole: nothing to add
}

TEST_F(Telling, AnOffsetThatMissesTheTimeZoneIsSaidOnce) {
    // The wording for an offset of 0 in a zone 3600 seconds ahead. The summer text differs in the
    // zone's name and its two figures, which is enough to make it a new notice.
    const std::string winter = "Offset +0:00:00 but this computer's time zone (CET) is +1:00:00 "
                               "now: the clock is set to GMT+0:00:00; set the offset to +1:00:00 "
                               "in Options to follow this computer's time zone";
    const std::string summer = "Offset +0:00:00 but this computer's time zone (CEST) is +2:00:00 "
                               "now: the clock is set to GMT+0:00:00; set the offset to +2:00:00 "
                               "in Options to follow this computer's time zone";
    Form1->CheckBox1->setChecked(true);
    serve(http(200, "text/plain", "14/12/07, 15:22:10\n"));
    sys().zone = {3600, "CET"};
    const Notification offsetWinter{"Tivanel: check the offset", winter};
    const Notification offsetSummer{"Tivanel: check the offset", summer};

    Form1->Button3->click();
    // The second run meets the same mismatch and must add nothing.
    Form1->Button3->click();
    EXPECT_EQ(sys().notifications, std::vector<Notification>({offsetWinter}));
    // The tooltip, unlike the notification, goes on showing the notice for as long as the mismatch
    // lasts.
    EXPECT_EQ(hint().substr(hint().rfind('\n') + 1), winter);

    sys().zone = {7200, "CEST"}; // daylight saving began
    Form1->Button3->click();
    EXPECT_EQ(sys().notifications, std::vector<Notification>({offsetWinter, offsetSummer}));

    // Two hours are 7200 seconds, exactly the summer zone, so the notice goes from the tooltip as
    // well.
    Form1->RxSpinEdit5->setValue(2); // the user sets it right: nothing more to say
    Form1->Button3->click();
    EXPECT_EQ(sys().notifications.size(), 2u);
    EXPECT_EQ(hint().find("Offset"), std::string::npos) << hint();

    // The local server gives the true time: an offset moves the clock away from it.
    Form1->CheckBox1->setChecked(false);
    scriptNet(NetSuccess);
    Form1->Button3->click();
    ASSERT_EQ(sys().notifications.size(), 3u);
    // The offset still equals the zone's here, so it is the change of source alone that calls for
    // this notice. The run succeeds like the ones before it and brings no notification about its
    // result.
    EXPECT_EQ(sys().notifications[2].body,
              "Offset +2:00:00 moves the clock away from the time server's: the clock is set to "
              "the server's time +2:00:00");
}

// The offset and the zone under TZ=Europe/Berlin, at a winter and a summer instant: a first
// start takes the zone's offset; an offset that followed the zone moves with it at the change
// to summer time (saved, told once); an offset of the user's own stays, and the notice says
// what to set, before the run sets the clock.
class BerlinOffset : public Telling {
protected:
    void SetUp() override {
        // The base set-up unchecks the web box and stops the timer, so it has to run before the
        // box is checked below.
        Telling::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "Windows takes the zone from its own settings, not from TZ";
#else
        setenv("TZ", "Europe/Berlin", 1);
        // The C library keeps the zone it has read; tzset() makes it take up the changed variable.
        tzset();
        Form1->CheckBox1->setChecked(true);
        serve(http(200, "text/plain", "14/12/07, 15:22:10\n"));
#endif
    }
    void TearDown() override {
        Telling::TearDown();
#ifndef _WIN32
        // Holds a value even if TZ was set to an empty text; only a variable that was absent is
        // removed again. The tzset() that follows is needed for the same reason as in SetUp().
        if (oldTz)
            setenv("TZ", oldTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }
    // The three fields as they stand, without padding: one hour reads "1:0:0".
    std::string offsetFields() const {
        return Form1->RxSpinEdit5->text() + ":" + Form1->RxSpinEdit6->text() + ":" +
               Form1->RxSpinEdit7->text();
    }
    static constexpr std::int64_t Winter = 1168862400; // 15 January 2007, 12:00 GMT
    static constexpr std::int64_t Summer = 1184500800; // 15 July 2007, 12:00 GMT
    // Filled when the fixture is built, before SetUp() changes TZ. The text is copied into a
    // string because the pointer from getenv() need not stay good after setenv().
    std::optional<std::string> oldTz =
        getenv("TZ") ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

TEST_F(BerlinOffset, AFirstStartTakesTheZonesOffset) {
    sys().zone = platform::zoneAt(Winter);
    // Stops early on a machine without data for this zone, where every later figure would be wrong
    // for a reason that has nothing to do with the offset.
    ASSERT_EQ(sys().zone.seconds, 3600) << "Europe/Berlin is not known here";
    Form1->LoadSettings(); // no settings file
    EXPECT_EQ(offsetFields(), "1:0:0");
    Form1->Button3->click();
    ASSERT_EQ(sys().clockSets.size(), 1u);
    // The page's 15:22:10 plus the one-hour offset is 16:22:10, and the run sets one second more.
    EXPECT_EQ(sys().clockSets[0].time, (platform::LocalDateTime{2007, 12, 14, 16, 22, 11, 0}));
    EXPECT_TRUE(sys().notifications.empty()) << sys().notifications[0].body;
}

TEST_F(BerlinOffset, AnOffsetThatFollowedTheZoneMovesWithItAndIsSaved) {
    sys().zone = platform::zoneAt(Winter);
    ASSERT_TRUE(testsupport::writeFile(folderPath() + "Tivanel.ini",
                                       "[Tivanel 1.00]\r\nAtomic=1\r\nOffsetHr=1\r\n"));
    Form1->LoadSettings();
    Form1->Button3->click();
    // The loaded hour equals the winter zone, so there is nothing to tell yet; this run is the
    // starting point for the change below.
    EXPECT_TRUE(sys().notifications.empty());

    sys().zone = platform::zoneAt(Summer); // summer time began
    ASSERT_EQ(sys().zone.seconds, 7200);
    Form1->Button3->click();
    const Notification changed{"Tivanel: offset changed",
                               "Offset changed from +1:00:00 to +2:00:00 with this computer's "
                               "time zone"};
    EXPECT_EQ(sys().notifications, std::vector<Notification>({changed}));
    EXPECT_EQ(offsetFields(), "2:0:0");
    ASSERT_EQ(sys().clockSets.size(), 2u);
    // The same page with the new two-hour offset: 15:22:10 becomes 17:22:10, plus the one second.
    // The changed offset thus counts in the very run that notices the change.
    EXPECT_EQ(sys().clockSets[1].time, (platform::LocalDateTime{2007, 12, 14, 17, 22, 11, 0}));
    EXPECT_EQ(sys().clockSets[1].notificationsBefore, 1u) << "told before the clock was set";
    // Nobody clicked OK, so the run itself saved the new offset. Without that, the next start
    // would load the old hour again.
    EXPECT_NE(testsupport::readFile(folderPath() + "Tivanel.ini").find("OffsetHr=2\r\n"),
              std::string::npos);
    Form1->Button3->click();
    EXPECT_EQ(sys().notifications.size(), 1u) << "told once";
}

// The offset was saved in winter, and the program starts again in summer: the zone's offset
// when the file was written tells whether the offset followed the zone.
TEST_F(BerlinOffset, AStartAcrossAChangeOfSummerTimeStillFollowsTheZone) {
    const struct {
        const char* name;
        const char* offsetLines;
        // Becomes the file's modification time. The first and third rows hold the same offset and
        // differ only here: one hour was the zone's own in winter, so it moves to two; in summer
        // the zone was at two, so one hour counts as the user's choice and stays.
        std::int64_t savedAt;
        const char* fieldsAfter;
        const char* notice; // the start of the one notification
    } rows[] = {
        {"saved in winter as the zone's", "OffsetHr=1\r\nOffsetMin=0", Winter, "2:0:0",
         "Offset changed from +1:00:00 to +2:00:00 with this computer's time zone"},
        {"saved in winter as the user's own", "OffsetHr=0\r\nOffsetMin=30", Winter, "0:30:0",
         "Offset +0:30:00 but this computer's time zone (CEST) is +2:00:00"},
        {"saved in summer as the user's own", "OffsetHr=1\r\nOffsetMin=0", Summer, "1:0:0",
         "Offset +1:00:00 but this computer's time zone (CEST) is +2:00:00"},
    };
    for (const auto& row : rows) {
        // The window and the fake system serve all three rows, so the notifications are cleared,
        // and each row gives both hours and minutes instead of relying on the row before.
        sys().notifications.clear();
        sys().zone = platform::zoneAt(Summer);
        // Answers which zone applied at a past instant, here from the real Berlin rules. The
        // current zone is summer in every row.
        sys().zoneThen = [](std::int64_t at) { return platform::zoneAt(at); };
        const std::string ini = folderPath() + "Tivanel.ini";
        ASSERT_TRUE(testsupport::writeFile(ini, "[Tivanel 1.00]\r\nAtomic=1\r\n" +
                                                    std::string(row.offsetLines) + "\r\n"));
        // Has to follow the write, which would set the modification time to the present.
        ASSERT_TRUE(testsupport::setModified(ini, row.savedAt)) << row.name;
        Form1->LoadSettings();
        Form1->Button3->click();
        EXPECT_EQ(offsetFields(), row.fieldsAfter) << row.name;
        ASSERT_EQ(sys().notifications.size(), 1u) << row.name;
        // rfind() with position 0 can match only at the start, so this asks whether the body
        // begins with the notice.
        EXPECT_EQ(sys().notifications[0].body.rfind(row.notice, 0), 0u)
            << row.name << ": " << sys().notifications[0].body;
    }
    EXPECT_NE(testsupport::readFile(folderPath() + "Tivanel.ini").find("OffsetHr=1\r\n"),
              std::string::npos)
        << "an offset of the user's own is not saved over";
}

TEST_F(BerlinOffset, AnOffsetOfTheUsersOwnStaysAndTheNoticeSaysWhatToSet) {
    sys().zone = platform::zoneAt(Winter);
    ASSERT_TRUE(testsupport::writeFile(folderPath() + "Tivanel.ini",
                                       "[Tivanel 1.00]\r\nAtomic=1\r\nOffsetMin=30\r\n"));
    // Thirty minutes match neither Berlin offset, so the program has no ground to treat them as
    // the zone's and may only advise.
    Form1->LoadSettings();
    Form1->Button3->click();
    ASSERT_EQ(sys().notifications.size(), 1u);
    EXPECT_NE(sys().notifications[0].body.find(
                  "set the offset to +1:00:00 in Options to follow this computer's time zone"),
              std::string::npos)
        << sys().notifications[0].body;
    ASSERT_EQ(sys().clockSets.size(), 1u);
    EXPECT_EQ(sys().clockSets[0].notificationsBefore, 1u) << "said before the clock was set";

    sys().zone = platform::zoneAt(Summer);
    Form1->Button3->click();
    EXPECT_EQ(offsetFields(), "0:30:0") << "the user's offset stays";
    ASSERT_EQ(sys().notifications.size(), 2u);
    // The user's offset did not change, but the zone did, so a second notice comes with the new
    // figure, two hours instead of one.
    EXPECT_NE(sys().notifications[1].body.find("set the offset to +2:00:00 in Options"),
              std::string::npos)
        << sys().notifications[1].body;
}

TEST_F(Telling, TheIconStandsStillWhileAnErrorBoxWaits) {
    Form1->CheckBox1->setChecked(true);
    // Two ways to fail after a good HTTP status: the first page holds no date at all, while the
    // second has the right shape but an impossible date and time, and so fails at a later step.
    const QByteArray pages[] = {
        http(200, "text/html", "<html><body><h1>Not Found</h1></body></html>"),
        http(200, "text/plain", "31/02/07, 25:61:61\n"), // fails in the clock adjustment
    };
    for (const QByteArray& page : pages) {
        serve(page);
        // Both start as the opposite of what is expected, so the checks fail if no box appears.
        bool busyDuringBox = false, steppingDuringBox = true;
        sys().onMessageBox = [&](const auto&) {
            // Two separate states: Animated() marks a run in progress, and stepping() tells
            // whether the picture is actually moving. Under the box the first must hold and the
            // second must not.
            busyDuringBox = Form1->RxTrayIcon1->Animated();
            steppingDuringBox = Form1->RxTrayIcon1->stepping();
        };
        EXPECT_FALSE(Form1->clickButton3());
        EXPECT_TRUE(busyDuringBox) << "no second run may start under the box";
        EXPECT_FALSE(steppingDuringBox) << "the icon still animates while the box waits";
        EXPECT_FALSE(Form1->RxTrayIcon1->Animated());
        // Once the box is closed the run is over, so the icon must not take up its movement again.
        EXPECT_FALSE(Form1->RxTrayIcon1->stepping());
    }
    // A run after the box animates as ever.
    bool steppingWhileFetching = false;
    server.add(clocksync::WebPath, {http(200, "text/plain", "14/12/07, 15:22:10\n"), 300});
    // The answer is held back for 300 ms and the icon is looked at after 100 ms, while the fetch
    // still waits. The timer can fire inside the click because the run keeps the event loop
    // turning.
    QTimer::singleShot(100, Form1, [&] { steppingWhileFetching = Form1->RxTrayIcon1->stepping(); });
    Form1->Button3->click();
    EXPECT_TRUE(steppingWhileFetching);
}
