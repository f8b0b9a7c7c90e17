// Starts the program as its entry does, against the fake system, with the application folder
// given as the one argument. Prints each message box ("box <title>|<text>|<icon>") as the fake
// answers it, and exits with the code of the event loop. A start that does not end by itself is
// stopped after half a second with code 7 ("stopped").
#include "app/Windows.h"
#include "app/main.h"
#include "tests/support/FakeSystem.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tivanel_app_start_probe <folder/>\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    testsupport::FakeSystem fake;
    fake.exePath = std::string(argv[1]) + "tivanel";
    fake.onMessageBox = [](const testsupport::FakeSystem::Box& box) {
        const char* icon = box.icon == platform::MessageIcon::Error     ? "error"
                           : box.icon == platform::MessageIcon::Warning ? "warning"
                                                                        : "information";
        std::printf("box %s|%s|%s\n", box.title.c_str(), box.text.c_str(), icon);
        std::fflush(stdout);
    };
    platform::setSystem(&fake);
    platform::setDesktop(&fake);

    int code;
    {
        app::Windows windows;
        QTimer::singleShot(500, Form1, [] {
            std::puts("stopped");
            std::fflush(stdout);
            QCoreApplication::exit(7);
        });
        code = windows.run();
    }
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    return code;
}
