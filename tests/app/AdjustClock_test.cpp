/*
 * Calls the main form's AdjustClock directly with a time text and a date text, then checks what
 * reached the fake system and the windows: the clock set, the broadcast, the beep, the Event Log
 * and the end of the run. The fixture supplies a known offset and a run in progress, which single
 * tests then override. The fake's records add up over calls, so a test that calls AdjustClock
 * repeatedly clears what it counts before each pass. Two tests leave AdjustClock aside and follow
 * a late time service answer and a log line to where they appear.
 */
#include "tests/app/AppFixture.h"

#include "app/main.h"
#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/text/Error.h"
#include "sync/log.h"
#include "tests/support/FakeSystem.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>

using testsupport::fake;

namespace {

class AdjustClock : public AppFixture {
protected:
    // The base SetUp has to run first, because it resets the fake and builds the windows used
    // here.
    void SetUp() override {
        AppFixture::SetUp();
        form = Form1;
        // Without its ticks, no scheduled run can start in the middle of a test.
        form->Timer1->stop();
        // The offset fields are hours, minutes and seconds, so this is +1:00:00.
        form->RxSpinEdit5->setText("1");
        form->RxSpinEdit6->setText("0");
        form->RxSpinEdit7->setText("0");
        form->CheckBox2->setChecked(true);
        form->CheckBox3->setChecked(true);
        form->RxTrayIcon1->setAnimated(true); // a run is in progress
        // A line already in the log shows whether a call adds lines of its own or leaves the log
        // as it was.
        Form8->ListBox1->addItem("Current time at B is 15/06/2007 23:30:00");
    }
    // Rows are read from the top, so front() is the newest line and back() the oldest.
    std::vector<std::string> eventLog() const {
        std::vector<std::string> lines;
        for (int i = 0; i < Form8->ListBox1->count(); ++i)
            lines.push_back(Form8->ListBox1->item(i)->text().toStdString());
        return lines;
    }

    TForm1* form = nullptr;
};

// 15/06/07 23:30:00 plus the one-hour offset is 0:30:00 on the 16th; AdjustClock sets one second
// more, hence 0:30:01.
const platform::LocalDateTime expectedClock{2007, 6, 16, 0, 30, 1, 0};

TEST_F(AdjustClock, SetsTheClockAnnouncesBeepsAndEndsTheRun) {
    for (bool byUser : {false, true}) {
        fake().reset();
        // The previous pass ended its run, so the mark is set again; otherwise the check below
        // would pass without AdjustClock doing anything.
        form->RxTrayIcon1->setAnimated(true);
        form->setRunByUser(byUser);
        form->AdjustClock("23:30:00", "15/06/07");
        ASSERT_EQ(fake().clockSets.size(), 1u);
        EXPECT_EQ(fake().clockSets[0].time, expectedClock);
        EXPECT_EQ(fake().clockSets[0].interactive, byUser); // prompts only for the user's runs
        EXPECT_EQ(fake().timeChangeBroadcasts, 1);
        EXPECT_EQ(fake().beeps, 1);
        EXPECT_FALSE(form->RxTrayIcon1->Animated());
    }
    // Two successful runs later the log still holds just the line from SetUp: success adds none
    // here.
    EXPECT_EQ(eventLog().size(), 1u);

    fake().reset();
    form->CheckBox3->setChecked(false);
    form->AdjustClock("23:30:00", "15/06/07");
    EXPECT_EQ(fake().beeps, 0);
}

// The text has the day first while the locale's pattern has the month first; 14/12/10 must still
// become 14 December 2010. With a zero offset, 12:00:00 is set as 12:00:01.
TEST_F(AdjustClock, ReadsTheDateOrderFromTheSystemLocale) {
    fake().localeSettings.shortDatePattern = "M/d/yyyy";
    form->RxSpinEdit5->setText("0");
    form->AdjustClock("12:00:00", "14/12/10");
    ASSERT_EQ(fake().clockSets.size(), 1u);
    EXPECT_EQ(fake().clockSets[0].time, (platform::LocalDateTime{2010, 12, 14, 12, 0, 1, 0}));
}

TEST_F(AdjustClock, RefusedClockIsLoggedWithTheFailBeep) {
    fake().clockResult = {false, "Automatic time synchronization is enabled"};
    for (bool failBeep : {true, false}) {
        // Clears only the beep count, so the refusal set up above stays in force for both passes.
        fake().beeps = 0;
        form->CheckBox2->setChecked(failBeep);
        form->RxTrayIcon1->setAnimated(true);
        form->AdjustClock("23:30:00", "15/06/07");
        EXPECT_EQ(fake().beeps, failBeep ? 1 : 0); // never the success beep
        EXPECT_EQ(eventLog().front(),
                  "Unable to set the clock: Automatic time synchronization is enabled");
        EXPECT_FALSE(form->RxTrayIcon1->Animated());
    }
    // One line from each of the two refusals, above the one from SetUp.
    EXPECT_EQ(eventLog().size(), 3u);
    EXPECT_EQ(eventLog().back(), "Current time at B is 15/06/2007 23:30:00");
}

// A change the time service answered after the run had given up on it: the Event Log says
// how it ended, as a line of its own (the run's line stays its last).
TEST_F(AdjustClock, ALateAnswerOfTheTimeServiceIsLogged) {
    // Ends the test here if no listener is registered, since the next line calls it.
    ASSERT_TRUE(fake().lateClockAnswer) << "the program does not listen for late answers";
    fake().lateClockAnswer("the time service applied the change after 31 s");
    EXPECT_EQ(eventLog().front(), "Late answer: the time service applied the change after 31 s");
}

// An empty minutes field makes the conversion throw before anything reaches the system, so there
// is no clock set, no broadcast and no beep.
TEST_F(AdjustClock, ConversionFailureLeavesTheClockAlone) {
    form->RxSpinEdit6->setText("");
    try {
        form->AdjustClock("23:30:00", "15/06/07");
        ADD_FAILURE() << "no error";
    } catch (const platform::ConvertError& e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    EXPECT_TRUE(fake().clockSets.empty());
    EXPECT_EQ(fake().timeChangeBroadcasts, 0);
    EXPECT_EQ(fake().beeps, 0);
    EXPECT_TRUE(form->RxTrayIcon1->Animated()); // the run's own handler ends it
}

// What a run makes of the offsets: the clock it sets, or the message it fails with.
struct Outcome {
    std::optional<platform::LocalDateTime> clock;
    std::string message;
    friend bool operator==(const Outcome&, const Outcome&) = default;
    // Lets a failed comparison print the clock or the message in readable form.
    friend std::ostream& operator<<(std::ostream& os, const Outcome& o) {
        if (o.clock)
            return os << o.clock->year << "-" << o.clock->month << "-" << o.clock->day << " "
                      << o.clock->hour << ":" << o.clock->minute << ":" << o.clock->second;
        return os << "'" << o.message << "'";
    }
};

// Out-of-range offsets count as the nearest limit: 24 for hours, 59 for minutes and seconds.
// Seconds typed as 99999 give 12:00:00 + 59 s + 1 s = 12:01:00, and -60 gives 11:59:01 + 1 s =
// 11:59:02. Text that is no whole number, or too large for the integer conversion, fails instead
// of being limited.
TEST_F(AdjustClock, OffsetsStillBeingTypedAreReadAsAClickElsewhereLeavesThem) {
    const auto at = [](int day, int h, int m, int s) {
        return Outcome{platform::LocalDateTime{2007, 12, day, h, m, s, 0}, ""};
    };
    const auto fails = [](const char* message) { return Outcome{std::nullopt, message}; };
    const struct {
        int field; // 0 hours, 1 minutes, 2 seconds
        const char* typed;
        Outcome expected; // from 12:00:00 on 14/12/07
    } rows[] = {
        {0, "99999", at(15, 12, 0, 1)}, // +24 h, not 11.4 years
        {0, "-99999", at(13, 12, 0, 1)},
        {0, "+25", at(15, 12, 0, 1)},
        {0, "7", at(14, 19, 0, 1)},
        {1, "75", at(14, 12, 59, 1)},
        {1, "-075", at(14, 11, 1, 1)},
        {2, "-60", at(14, 11, 59, 2)},
        {2, "99999", at(14, 12, 1, 0)},
        {0, "", fails("'' is not a valid integer value")},
        {1, "-", fails("'-' is not a valid integer value")},
        {2, "99999999999", fails("'99999999999' is not a valid integer value")},
    };
    // Same order as the rows' field index.
    const std::array<TRxSpinEdit*, 3> fields{form->RxSpinEdit5, form->RxSpinEdit6,
                                             form->RxSpinEdit7};
    // Starts from a cleared fake, so that exactly one clock set belongs to this run, and turns a
    // conversion error into an Outcome that can be compared like a clock.
    const auto run = [&] {
        fake().reset();
        form->RxTrayIcon1->setAnimated(true);
        try {
            form->AdjustClock("12:00:00", "14/12/07");
        } catch (const platform::ConvertError& e) {
            return Outcome{std::nullopt, e.what()};
        }
        return fake().clockSets.size() == 1 ? Outcome{fake().clockSets[0].time, ""}
                                            : fails("no clock set");
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.field) + " '" + row.typed + "'");
        for (TRxSpinEdit* f : fields)
            f->setText("0");
        TRxSpinEdit* typedInto = fields[std::size_t(row.field)];
        typedInto->setText(row.typed);

        // A scheduled run while the field is still being edited.
        const Outcome scheduled = run();
        EXPECT_EQ(typedInto->text(), row.typed); // the run only reads the field

        // Sync Now by button: the click takes the focus from the field first.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
        // Sent straight to the inner editor, so the field handles losing the focus at once,
        // whether or not the window is active.
        QApplication::sendEvent(typedInto->editor(), &focusOut);
        const Outcome byButton = run();

        EXPECT_EQ(scheduled, row.expected);
        // Whether the field has already lost the focus must make no difference to the clock set or
        // the message.
        EXPECT_EQ(byButton, scheduled);
    }
}

// Qt's message handler is a plain function pointer and cannot carry a local vector, so the test
// passes its vector through this pointer; null means nothing is collected.
std::vector<std::string>* captured = nullptr;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
    // Other categories are dropped, so unrelated Qt messages cannot upset the exact comparison.
    if (captured && context.category && std::string(context.category) == "tivanel.log")
        captured->push_back(text.toStdString());
}

TEST_F(AdjustClock, LogLinesGoOnTopKeepTheNewestThousandAndReachStderrEscaped) {
    Form8->ListBox1->clear();
    // Fills the list to its limit with "0" on top and "999" at the bottom; the next line added
    // must push out "999" and leave "998" last.
    for (int i = 0; i < 1000; ++i)
        Form8->ListBox1->addItem(QString::number(i));
    std::vector<std::string> lines;
    captured = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    form->addLogLine("page said \x1b[2J\r\nhello\\");
    // The handler is restored before the pointer is cleared and the vector goes out of scope.
    qInstallMessageHandler(previous);
    captured = nullptr;

    EXPECT_EQ(Form8->ListBox1->count(), 1000);
    EXPECT_EQ(eventLog().front(), "page said \x1b[2J\r\nhello\\");
    EXPECT_EQ(eventLog()[1], "0");
    EXPECT_EQ(eventLog().back(), "998");
    // The list row above keeps the raw control characters; only the logged copy has them written
    // out, with the backslash doubled so that it cannot be mistaken for an escape.
    EXPECT_EQ(lines, std::vector<std::string>{"page said \\x1b[2J\\r\\nhello\\\\"});
}

} // namespace
