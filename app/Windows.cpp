#include "app/Windows.h"

#include "app/main.h"
#include "platform/os/System.h"
#include "sync/log.h"

#include <QApplication>
#include <QTimer>

namespace app {

Windows::Windows() {
    Form1 = new TForm1;
    Form8 = new TForm8;
    // A clock change the time service answered after the run gave up on it.
    platform::sys().setLateClockAnswerHandler([](const std::string& text) {
        if (Form8)
            Form8->addLine("Late answer: " + text);
    });
}

Windows::~Windows() {
    platform::sys().setLateClockAnswerHandler({});
    delete Form8;
    delete Form1;
    Form8 = nullptr;
    Form1 = nullptr;
}

int Windows::run() {
    QTimer::singleShot(0, Form1, [] { Form1->show(); });
    return QApplication::exec();
}

} // namespace app
