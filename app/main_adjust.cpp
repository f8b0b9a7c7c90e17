// The last step of a sync run: the offset applied and the clock set.
#include "app/main.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/desktop/RxTrayIcon.h"
#include "platform/os/EventLoop.h"
#include "platform/os/System.h"
#include "sync/ClockAdjust.h"

#include <QCheckBox>

clocksync::OffsetTexts TForm1::offsetTexts() const {
    return {RxSpinEdit5->textInRange(), RxSpinEdit6->textInRange(), RxSpinEdit7->textInRange()};
}

void TForm1::AdjustClock(const std::string& timeText, const std::string& dateText) {
    platform::System& system = platform::sys();
    // The offsets as their fields allow them, also while one is still being typed: a scheduled
    // run reads what a click on Sync Now leaves once it has taken the focus from the field.
    const clocksync::Adjusted adjusted =
        clocksync::adjustClock(*nth, timeText, dateText, offsetTexts(), system.locale());

    // May wait for the system's time service, with the loop turning.
    const platform::ClockResult result = system.setLocalTime(adjusted.time, runByUser_);
    if (platform::isEnding())
        return;
    system.broadcastTimeChange();
    if (result.ok) {
        if (CheckBox3->isChecked())
            system.messageBeep();
    } else {
        addLogLine("Unable to set the clock: " + result.reason);
        if (CheckBox2->isChecked())
            system.messageBeep();
    }
    RxTrayIcon1->setAnimated(false);
}
