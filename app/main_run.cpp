// A sync run, in the order it goes: the one-second tick that starts scheduled runs, Sync Now
// (the run from the chosen time source), the clock set with the offset, the Event Log line, and
// what the user is told afterwards.
#include "app/main.h"

#include "components/NatTextHandler1.h"
#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"
#include "platform/text/TextLines.h"
#include "sources/BrowserSource.h"
#include "sources/DOSCmd.h"
#include "sync/Advice.h"
#include "sync/ClockAdjust.h"
#include "sync/Notices.h"
#include "sync/Scheduler.h"
#include "sync/SyncRun.h"
#include "sync/WebPath.h"
#include "sync/log.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <utility>

// ---- the tick

std::int64_t TForm1::intervalSeconds() const {
    return clocksync::toSeconds({RxSpinEdit2->value(), RxSpinEdit3->value(), RxSpinEdit4->value()});
}

std::int64_t TForm1::scheduledSeconds() const {
    return clocksync::scheduledWait(failedInARow_, intervalSeconds());
}

void TForm1::Timer1Timer() {
    // The interval is read anew at every tick, so a changed one counts from the next tick on.
    const auto written = clocksync::tick(*nth, scheduleCount(), scheduledSeconds(), [this] {
        const unsigned before = runsStarted_;
        const bool noError = clickButton3();
        // A failed scheduled run is tried again soon, a working one brings back the interval.
        // A click refused because a run is going on counts for nothing.
        if (runsStarted_ != before && !platform::isEnding())
            failedInARow_ = clocksync::isFailureLine(lastLogLine_) ? failedInARow_ + 1 : 0;
        return noError;
    });
    if (!written || platform::isEnding())
        return;
    setScheduleCount(*written);
    updateTrayHint();
}

// ---- the run

bool TForm1::clickButton3() {
    button3Succeeded_ = true;
    scheduledClick_ = true;
    Button3->click();
    scheduledClick_ = false;
    return button3Succeeded_;
}

namespace {

void setMemo(QPlainTextEdit* memo, const std::string& text) {
    memo->clear();
    memo->setPlainText(QString::fromStdString(text));
}

} // namespace

bool TForm1::Button3Click() {
    if (RxTrayIcon1->Animated() || runsStopped_)
        return true; // a run is in progress, or the process is ending: this click leaves no trace
    RxTrayIcon1->setAnimated(true);
    ++runsStarted_;
    runByUser_ = !scheduledClick_;
    lastLogLine_.clear();
    offsetBeforeRun();
    try {
        runSync();
        if (!platform::isEnding())
            afterRun();
        return true;
    } catch (const platform::Error& e) {
        // The run's work is done: a box that waits for hours needs no moving icon. The busy
        // state itself lasts until the box is closed.
        RxTrayIcon1->stopStepping();
        if (!showHandlerError(e))
            return true; // the process is ending, perhaps chosen while the box was open
        // Without this the busy state would stay set and every later run would refuse to start.
        addLogLine(std::string("Unable to sync: ") + e.what());
        failBeep();
        RxTrayIcon1->setAnimated(false);
        afterRun();
        return false;
    }
}

void TForm1::stopRuns() {
    runsStopped_ = true;
    Timer1->stop();
}

void TForm1::runSync() {
    std::string status, timeText, dateText;
    if (useWebTime()) {
        const std::string text =
            bSource1->GetSource(std::string(BaseAddress) + std::string(clocksync::WebPath), "");
        if (platform::isEnding())
            return;
        const std::vector<std::string> lines = platform::splitLines(text);
        ListBox1->clear();
        for (const std::string& line : lines)
            ListBox1->addItem(QString::fromStdString(line));
        if (!lines.empty()) {
            const clocksync::ReplyFields fields = clocksync::replyFields(*nth, lines.front());
            dateText = fields.dateText;
            timeText = fields.timeText;
            Memo1->clear();
            status = clocksync::webStatus(*nth, BaseAddress, fields);
        } else {
            // The reader's reason follows the usual words, which stay first as they were.
            status = std::string("Unable to set time with ") + BaseAddress;
            if (const std::string& why = bSource1->failureReason(); !why.empty())
                status += ": " + why;
            failBeep();
        }
    } else {
        const std::string server = Edit1->text().toStdString();
        std::string reason;
        if (clocksync::isSafeServerText(server)) {
            status = tDOS1->getCommand(clocksync::netTimeCommand(server));
            if (platform::isEnding())
                return;
            reason = tDOS1->lastReason();
        } else {
            reason = "the server may hold only letters, digits, '.', '-' and '_'";
        }
        if (status.empty() || status == tDOS::FailureText) {
            // The line's own words first, then why, so that the line still reads as a failure.
            status = "Unable to set time with \\\\" + server;
            if (!reason.empty())
                status += ": " + reason;
            failBeep();
        }
        // The command has set the clock already; the offset applies to the clock as it reads.
        const platform::LocalDateTime now = platform::sys().now();
        const platform::LocaleSettings locale = platform::sys().locale();
        timeText = platform::longTimeText(now, locale);
        dateText = platform::formatDateDdMmYy(now, locale);
    }
    setMemo(Memo1, status);

    const std::string statusLine = platform::firstLine(status);
    addLogLine(statusLine);
    if (clocksync::isFailureLine(statusLine)) {
        RxTrayIcon1->setAnimated(false);
        return;
    }
    AdjustClock(timeText, dateText);
}

// ---- the clock set

clocksync::OffsetTexts TForm1::offsetTexts() const {
    return {RxSpinEdit5->textInRange(), RxSpinEdit6->textInRange(), RxSpinEdit7->textInRange()};
}

void TForm1::AdjustClock(const std::string& timeText, const std::string& dateText) {
    platform::System& system = platform::sys();
    // The offsets as their fields allow them, also while one is still being typed: a scheduled
    // run reads what a click on Sync Now leaves once it has taken the focus from the field.
    const clocksync::Adjusted adjusted =
        clocksync::adjustClock(*nth, timeText, dateText, offsetTexts(), system.locale());

    // May wait for the system's time service, with the loop turning.
    const platform::ClockResult result = system.setLocalTime(adjusted.time, runByUser_);
    if (platform::isEnding())
        return;
    system.broadcastTimeChange();
    if (result.ok) {
        if (beepOnSuccess())
            system.messageBeep();
    } else {
        addLogLine("Unable to set the clock: " + result.reason);
        failBeep();
    }
    RxTrayIcon1->setAnimated(false);
}

// ---- the Event Log line, and what the user is told after the run

void TForm1::failBeep() {
    if (beepOnFail())
        platform::sys().messageBeep();
}

void TForm1::addLogLine(const std::string& fullLine) {
    lastLogLine_ = fullLine;
    Form8->addLine(fullLine);
}

std::optional<long> TForm1::offsetSeconds() const {
    try {
        return long(clocksync::offsetSeconds(offsetTexts()));
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

void TForm1::setOffsetSeconds(long seconds) {
    RxSpinEdit5->setValue(int(seconds / 3600));
    RxSpinEdit6->setValue(int(seconds % 3600 / 60));
    RxSpinEdit7->setValue(int(seconds % 60));
}

void TForm1::offsetBeforeRun() {
    platform::System& system = platform::sys();
    const platform::ZoneOffset zone = system.zoneNow();
    const std::optional<long> offset = offsetSeconds();
    if (!offset)
        return;
    const std::optional<long> before = std::exchange(zoneSeen_, zone.seconds);
    // Only the web page gives GMT: a local server's time needs no zone.
    const auto followed =
        useWebTime() ? clocksync::followedOffset(*offset, before, zone.seconds) : std::nullopt;
    if (followed) {
        setOffsetSeconds(*followed);
        saveFollowedOffset();
        const clocksync::Notice notice = clocksync::offsetFollowed(*offset, *followed);
        system.notify(notice.title, notice.body);
    }
    if (const auto notice = offsetNotices_.check(useWebTime(), followed.value_or(*offset), zone))
        system.notify(notice->title, notice->body);
}

void TForm1::afterRun() {
    if (lastLogLine_.empty())
        return; // the run said nothing (the process is ending)
    platform::System& system = platform::sys();
    std::optional<std::string> advice;
    if (clocksync::isFailureLine(lastLogLine_))
        advice = clocksync::adviceFor(lastLogLine_, {system.clockGroupWouldHelp()});
    lastRun_ = clocksync::LastRun{platform::longTimeText(system.now(), system.locale()),
                                  lastLogLine_, advice};
    if (const auto notice = resultNotices_.runEnded(lastLogLine_, advice))
        system.notify(notice->title, notice->body);
    updateTrayHint();
}
