// Types into a line edit of its own through the real keyboard path (XTest) and prints what
// arrived. Run on an X display of its own; ends by itself within a few seconds.
#include "components/Sendkeys.h"
#include "platform/desktop/LinuxSystem.h"
#include "platform/os/EventLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::LinuxSystem system;
    platform::setSystem(&system);
    platform::setDesktop(&system);
    const std::string title = "Keystroke probe";
    const std::string typed = argc > 1 ? argv[1] : "Hello 1";

    // Whatever happens below, the program ends.
    QTimer::singleShot(15000, [] {
        std::fprintf(stderr, "probe: out of time\n");
        std::_Exit(3);
    });

    QWidget window;
    window.setWindowTitle(QString::fromStdString(title));
    auto* edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    window.setGeometry(40, 40, 240, 60);
    window.show();
    platform::waitUntil(
        [&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    edit->setFocus();

    TSendkeys keys;
    // The delay runs on the real tick count and ends by itself.
    QElapsedTimer clock;
    clock.start();
    keys.Delay(50);
    std::printf("delay %s\n", clock.elapsed() >= 45 ? "waited" : "too short");

    const platform::WindowHandle handle = keys.GetHandleFromWindowTitle(title);
    std::printf("handle %s\n", handle != 0 ? "found" : "missing");
    keys.SendKeysTo(title, typed);
    for (int i = 0; i < 50 && edit->text().toStdString() != typed; ++i)
        keys.Delay(100);
    std::printf("typed [%s]\n", edit->text().toUtf8().constData());
    std::fflush(stdout);
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    return edit->text().toStdString() == typed ? 0 : 1;
}
