// The one-second tick that starts scheduled runs.
#include "app/main.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/os/EventLoop.h"
#include "sync/Scheduler.h"

#include <QLabel>

void TForm1::Timer1Timer() {
    // Read anew at every tick, so a changed interval counts from the next tick on.
    const std::int64_t interval =
        clocksync::toSeconds({RxSpinEdit2->value(), RxSpinEdit3->value(), RxSpinEdit4->value()});
    const auto written = clocksync::tick(*nth, Label3->text().toStdString(), interval,
                                         [this] { return clickButton3(); });
    if (!written || platform::isEnding())
        return;
    Label3->setText(QString::fromStdString(*written));
    updateTrayHint();
}
