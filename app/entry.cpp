// Program entry: the command line, one instance per settings file, the main window and the
// Event Log window, then the event loop.
#include "app/CommandLine.h"
#include "app/Windows.h"
#include "app/main.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/ExitSignals.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SingleInstance.h"
#include "settings/SettingsPlace.h"
#include "settings/SiteAddress.h"
#include "sources/DOSCmd.h"

#ifdef _WIN32
#include "platform/windows/desktop/WindowsSystem.h"
#else
#include "platform/desktop/LinuxSystem.h"
#include "platform/os/SessionBus.h"
#endif

#include <QApplication>
#include <QFont>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

#ifdef _WIN32
using NativeSystem = platform::WindowsSystem;
#else
using NativeSystem = platform::LinuxSystem;

// How long the session bus may take to answer at start.
constexpr int SessionBusPatienceMs = 2000;
#endif
NativeSystem* runningSystem = nullptr;
platform::SingleInstance* runningInstance = nullptr;

// A lost display makes the platform end the process from inside the event loop (exit with
// code 1), past everything below: the running command and the private folder go here then.
void leaveNothingBehind() {
    if (Form1)
        Form1->tDOS1->kill();
    if (runningSystem)
        runningSystem->removeCaptureFolder();
    if (runningInstance)
        runningInstance->removeNames();
}

// The README beside the program in `folder` (a portable folder), else where the package puts it.
std::string readme(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_regular_file(folder + "README.md", ec))
        return folder + "README.md";
    return app::InstalledReadme;
}

} // namespace

int main(int argc, char** argv) {
    // Standard error may be a pipe that nobody reads any more: writing there is no reason to
    // end, and the toolkit may write before anything else is set up.
    platform::ExitSignals::surviveBrokenPipes();
    // Asking for help or the version starts nothing: no display, no window, no clock.
    const std::string folder = platform::programFolder(platform::programFile());
    const settings::Place place = settings::locate(folder);
    const settings::SiteAddress site =
        settings::readSiteAddress(settings::SiteAddressFile, BaseAddress);
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        const app::CommandLine line =
            app::readCommandLine(arguments, place.saveTo, readme(folder), site);
        switch (line.action) {
        case app::CommandLine::Action::Help:
        case app::CommandLine::Action::Version:
            std::fputs(line.text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case app::CommandLine::Action::Refused:
            std::fputs(line.text.c_str(), stderr);
            return 2;
        case app::CommandLine::Action::Run:
            break;
        }
    }
    if (!site.error.empty())
        std::fprintf(stderr, "tivanel: %s\n", site.error.c_str());
    BaseAddress = site.address;

#ifndef _WIN32
    const bool platformGiven = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformGiven && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tivanel: no display found (set DISPLAY or WAYLAND_DISPLAY, or use "
                   "scripts/run, which starts a virtual one)\n",
                   stderr);
        return 2;
    }
    // The toolkit joins the session bus from this thread with no time-out of its own (the
    // accessibility bridge at start, the tray, notifications): a bus that takes connections
    // and never answers is found out here, within a bound, and set aside.
    if (platform::sessionbus::setAsideIfSilent(SessionBusPatienceMs))
        std::fprintf(stderr,
                     "tivanel: the session bus did not answer within %d s; going on without it "
                     "(no notifications, no accessibility bridge)\n",
                     SessionBusPatienceMs / 1000);
#endif
    TRxTrayIcon::preferPlainImageTransfer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tivanel"));
    // Closing a message box or the Event Log while the options window is hidden must not
    // end the program; only Exit and the options window's close box do.
    QApplication::setQuitOnLastWindowClosed(false);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    // One program per settings file: a second start brings the running one's options window
    // forward and ends, without reading, saving or setting anything.
    platform::SingleInstance instance(QStringLiteral("tivanel"),
                                      QString::fromStdString(place.saveTo));
    if (!instance.refusal().isEmpty()) {
        std::fprintf(stderr, "tivanel: not started: %s (another user may have put it there)\n",
                     qPrintable(instance.refusal()));
        return 1;
    }
    if (!instance.isFirst()) {
        if (instance.askFirstToShow(10000))
            std::fputs("Tivanel is already running (its options window is shown)\n", stderr);
        else
            std::fputs("tivanel: already running for this settings file, but it did not "
                       "answer\n",
                       stderr);
        return 0;
    }

    // What a save cut off by a kill or a crash left beside the settings file: a rewrite is
    // completed, the rest removed.
    platform::recoverInterruptedReplace(place.saveTo);

    // Logging out, Ctrl+C, kill and the other ending signals end the program as Exit does,
    // from the first moment anything can be left behind on the way (here the lock).
    platform::ExitSignals exitSignals;
    QObject::connect(&exitSignals, &platform::ExitSignals::received, &app, [] {
        if (Form1)
            Form1->endProcess(0);
    });

    NativeSystem system;
    platform::setSystem(&system);
    platform::setDesktop(&system);
    runningSystem = &system;
    runningInstance = &instance;
    std::atexit(leaveNothingBehind);

    int code;
    {
        app::Windows windows;
#ifdef _WIN32
        // Notifications are the tray icon's balloons.
        system.setNotificationIcon(Form1->RxTrayIcon1->trayIcon());
#endif
        QObject::connect(&instance, &platform::SingleInstance::showRequested, Form1,
                         [] { TForm1::guarded([] { Form1->Options1Click(); }); });
        // The scheduler's one-second tick runs for as long as the windows do.
        instance.checkListeningOn(Form1->Timer1);
        code = windows.run();
    }
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    runningSystem = nullptr;
    runningInstance = nullptr;
    return code;
}
