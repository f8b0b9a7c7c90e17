// Program entry: the main window and the Event Log window, then the event loop.
#include "app/main.h"
#include "platform/LinuxSystem.h"
#include "platform/RxTrayIcon.h"
#include "sync/log.h"

#include <QApplication>
#include <QFont>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformGiven && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tivanel: no display found (set DISPLAY or WAYLAND_DISPLAY, or use "
                   "scripts/run, which starts a virtual one)\n",
                   stderr);
        return 2;
    }
    TRxTrayIcon::preferPlainImageTransfer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tivanel"));
    // Closing a message box or the Event Log while the options window is hidden must not
    // end the program; only Exit and the options window's close box do.
    QApplication::setQuitOnLastWindowClosed(false);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    platform::LinuxSystem system;
    platform::setSystem(&system);

    Form1 = new TForm1;
    Form8 = new TForm8;
    // Shown from inside the running loop, so that a settings error found at the first
    // showing can still end the process through the loop.
    QTimer::singleShot(0, Form1, [] { Form1->show(); });
    const int code = app.exec();

    delete Form8;
    delete Form1;
    Form8 = nullptr;
    Form1 = nullptr;
    platform::setSystem(nullptr);
    return code;
}
