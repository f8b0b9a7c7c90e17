// Sync Now: one sync run from the chosen time source to the clock.
#include "app/main.h"

#include "components/NatTextHandler1.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"
#include "platform/text/TextLines.h"
#include "sources/BrowserSource.h"
#include "sources/DOSCmd.h"
#include "sync/SyncRun.h"
#include "sync/WebPath.h"
#include "sync/log.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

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
    runByUser_ = !scheduledClick_;
    lastLogLine_.clear();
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
        if (CheckBox2->isChecked())
            platform::sys().messageBeep();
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
    if (CheckBox1->isChecked()) {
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
            if (CheckBox2->isChecked())
                platform::sys().messageBeep();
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
            if (CheckBox2->isChecked())
                platform::sys().messageBeep();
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
