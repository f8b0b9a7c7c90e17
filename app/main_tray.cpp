// The tray icon's commands, and the steps that move the window into the tray.
#include "app/main.h"

#include "platform/EventLoop.h"
#include "platform/RxTrayIcon.h"
#include "platform/System.h"
#include "sources/BrowserSource.h"
#include "sync/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QUrl>

void TForm1::FormPaint() {
    if (RxTrayIcon1->Active())
        return;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WmUserEvent)));
    RxTrayIcon1->setActive(true);
}

void TForm1::WmHide() {
    setVisible(false);
}

void TForm1::Options1Click() {
    setVisible(true);
}

void TForm1::EventLog1Click() {
    Form8->setVisible(true);
}

void TForm1::VisitOrvalen1Click() {
    const std::string command = platform::sys().browserCommand();
    if (command.empty()) {
        const std::string host = QUrl(QString::fromStdString(BaseAddress)).host().toStdString();
        platform::sys().messageBox("Warning",
                                   "Unable to start web browser!\n\rPlease visit: " + host,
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

// endProcess closes the browser window first, as every way out of the program does.
void TForm1::Exit1Click() {
    endProcess(0);
}

void TForm1::FormClose() {
    Exit1Click();
}
