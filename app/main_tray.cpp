// The tray icon: its menu's commands, its tooltip, and the way out of the program.
#include "app/main.h"

#include "components/NatTextHandler1.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "platform/text/Error.h"
#include "sources/BrowserSource.h"
#include "sources/DOSCmd.h"
#include "sync/Notices.h"
#include "sync/Scheduler.h"
#include "sync/log.h"

#include <QCoreApplication>
#include <QUrl>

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

void TForm1::updateTrayHint() {
    std::string next;
    if (RxTrayIcon1->Animated()) {
        next = "sync running now";
    } else {
        try {
            const auto count = clocksync::parseCount(*nth, scheduleCount());
            next = clocksync::nextRunText(clocksync::toSeconds(count), scheduledSeconds());
        } catch (const platform::Error&) {
            // A count that does not read: the scheduler reports it at its next tick.
        }
    }
    std::string offsetLine;
    if (const auto offset = offsetSeconds())
        offsetLine =
            clocksync::offsetNotice(useWebTime(), *offset, platform::sys().zoneNow()).value_or("");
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

void TForm1::endProcess(int code) {
    if (platform::isEnding())
        return;
    platform::setEnding(true);
    exitCode_ = code;
    bSource1->CloseSource();
    tDOS1->kill();
    RxTrayIcon1->setActive(false);
    emit processEnding(code);
    QCoreApplication::exit(code);
}
