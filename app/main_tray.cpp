// The tray icon's commands, and the steps that move the window into the tray.
#include "app/main.h"

#include "components/NatTextHandler1.h"
#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "platform/text/DateTimeConvert.h"
#include "platform/text/Error.h"
#include "sources/BrowserSource.h"
#include "sync/ClockAdjust.h"
#include "sync/Notices.h"
#include "sync/Scheduler.h"
#include "sync/log.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QUrl>

void TForm1::FormPaint() {
    if (RxTrayIcon1->Active())
        return;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WmUserEvent)));
    updateTrayHint();
    RxTrayIcon1->setActive(true);
}

void TForm1::WmHide() {
    hideToTray();
}

namespace {

// Makes `window` visible. A window manager may have minimised it, which leaves it "visible"
// with nothing on screen: then it comes back to its normal state and to the front. A shown,
// normal window is left as it is.
void showOrRestore(QWidget* window) {
    if (window->isVisible() && window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return;
    }
    window->setVisible(true);
}

// Where the home page is, for a person to type: the host and, when the address has one, its
// port (an IPv6 host in brackets).
std::string hostAndPort(const std::string& address) {
    const QUrl url(QString::fromStdString(address));
    QString where = url.host();
    if (where.contains(QLatin1Char(':')))
        where = QLatin1Char('[') + where + QLatin1Char(']');
    if (url.port() != -1)
        where += QLatin1Char(':') + QString::number(url.port());
    return where.toStdString();
}

} // namespace

void TForm1::Options1Click() {
    showOrRestore(this);
}

void TForm1::EventLog1Click() {
    showOrRestore(Form8);
}

void TForm1::VisitOrvalen1Click() {
    const std::string command = platform::sys().browserCommand();
    if (command.empty()) {
        platform::sys().messageBox(
            "Warning", "Unable to start web browser!\n\rPlease visit: " + hostAndPort(BaseAddress),
            platform::MessageIcon::Warning);
        return;
    }
    // The path between the first two double quotes; none or one quote gives an empty path.
    std::string path;
    if (const auto open = command.find('"'); open != std::string::npos) {
        const std::string rest = command.substr(open + 1);
        if (const auto close = rest.find('"'); close != std::string::npos)
            path = rest.substr(0, close);
    }
    platform::sys().shellExecute(path, BaseAddress);
}

namespace {

// The offset of the three option fields in seconds, as a run reads them; nothing while one of
// them is not a whole number.
std::optional<long> offsetSeconds(const TForm1& form) {
    try {
        return long(clocksync::offsetSeconds(form.offsetTexts()));
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

} // namespace

void TForm1::afterRun() {
    if (lastLogLine_.empty())
        return; // the run said nothing (the process is ending)
    platform::System& system = platform::sys();
    lastRun_ =
        clocksync::LastRun{platform::longTimeText(system.now(), system.locale()), lastLogLine_};
    if (const auto notice = resultNotices_.runEnded(lastLogLine_))
        system.notify(notice->title, notice->body);
    if (const auto offset = offsetSeconds(*this))
        if (const auto notice =
                offsetNotices_.check(CheckBox1->isChecked(), *offset, system.zoneNow()))
            system.notify(notice->title, notice->body);
    updateTrayHint();
}

void TForm1::updateTrayHint() {
    std::string next;
    if (RxTrayIcon1->Animated()) {
        next = "sync running now";
    } else {
        try {
            const auto count = clocksync::parseCount(*nth, Label3->text().toStdString());
            const std::int64_t interval = clocksync::toSeconds(
                {RxSpinEdit2->value(), RxSpinEdit3->value(), RxSpinEdit4->value()});
            next = clocksync::nextRunText(clocksync::toSeconds(count), interval);
        } catch (const platform::Error&) {
            // A count that does not read: the scheduler reports it at its next tick.
        }
    }
    std::string offsetLine;
    if (const auto offset = offsetSeconds(*this))
        offsetLine =
            clocksync::offsetNotice(CheckBox1->isChecked(), *offset, platform::sys().zoneNow())
                .value_or("");
    RxTrayIcon1->setHint(
        QString::fromStdString(clocksync::trayToolTip(lastRun_, next, offsetLine)));
}

// endProcess closes the browser window first, as every way out of the program does.
void TForm1::Exit1Click() {
    endProcess(0);
}

void TForm1::FormClose() {
    Exit1Click();
}
