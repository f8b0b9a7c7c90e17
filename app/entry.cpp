// Program entry: the main window and the Event Log window, then the event loop.
#include "app/Windows.h"
#include "app/main.h"
#include "platform/desktop/LinuxSystem.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/ExitSignals.h"
#include "sources/DOSCmd.h"

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <cstdlib>

namespace {

platform::LinuxSystem* runningSystem = nullptr;

// A lost display makes the platform end the process from inside the event loop (exit with
// code 1), past everything below: the running command and the private folder go here then.
void leaveNothingBehind() {
    if (Form1)
        Form1->tDOS1->kill();
    if (runningSystem)
        runningSystem->removeCaptureFolder();
}

} // namespace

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
    runningSystem = &system;
    std::atexit(leaveNothingBehind);

    int code;
    {
        app::Windows windows;
        // Logging out, Ctrl+C and kill end the program as Exit does.
        platform::ExitSignals exitSignals;
        QObject::connect(&exitSignals, &platform::ExitSignals::received, Form1,
                         [] { Form1->endProcess(0); });
        code = windows.run();
    }
    platform::setSystem(nullptr);
    runningSystem = nullptr;
    return code;
}
