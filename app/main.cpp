// What every part of the options window relies on: the build's base address, the titles, the
// error box of a handler, hiding to the tray and the orderly way out.
#include "app/main.h"

#include "components/TopMost.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "platform/text/Error.h"
#include "platform/text/OneLine.h"
#include "sources/BrowserSource.h"
#include "sources/DOSCmd.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

TForm1* Form1 = nullptr;

// The build writes the address (the TIVANEL_BASE_ADDRESS cache variable); nothing here
// knows a default of its own.
std::string BaseAddress = TIVANEL_BASE_ADDRESS;

const QString TForm1::Title = QStringLiteral("Tivanel v1.00");
const QString TForm1::NoTrayTitle =
    QStringLiteral("Tivanel v1.00 - no notification area: closing this window ends Tivanel");

TForm1::~TForm1() = default;

bool TForm1::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const platform::Error& e) {
        showHandlerError(e);
        return false;
    }
}

bool TForm1::showHandlerError(const platform::Error& error) {
    if (platform::isEnding())
        return false;
    platform::sys().messageBox("Tivanel", platform::cutForDisplay(error.what()),
                               platform::MessageIcon::Error);
    return !platform::isEnding();
}

void TForm1::hideToTray() {
    if (platform::sys().notificationAreaAvailable()) {
        setVisible(false);
        return;
    }
    // Hidden without an icon, the program would run on where nobody can reach it: the window
    // stays and says so, until a notification area turns up.
    setWindowTitle(NoTrayTitle);
    if (!trayWatch_) {
        trayWatch_ = new QTimer(this);
        trayWatch_->setInterval(1000);
        connect(trayWatch_, &QTimer::timeout, this, [this] {
            if (!platform::sys().notificationAreaAvailable())
                return;
            trayWatch_->stop();
            setWindowTitle(Title);
        });
    }
    if (!trayWatch_->isActive())
        trayWatch_->start();
}

void TForm1::CheckBox1Click() {
    Edit1->setEnabled(!CheckBox1->isChecked());
}

void TForm1::CheckBox1KeyPress(char) {
    CheckBox1Click();
}

bool TForm1::clickButton3() {
    button3Succeeded_ = true;
    scheduledClick_ = true;
    Button3->click();
    scheduledClick_ = false;
    return button3Succeeded_;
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
