// Reading and writing the settings file: beside the executable, or in the user's configuration
// folder when the program's folder cannot be written.
#include "app/main.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/os/RegularFile.h"
#include "platform/os/System.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsPlace.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cstring>

namespace {

std::string reason(int error) {
    return std::strerror(error);
}

} // namespace

void TForm1::LoadSettings() {
    const settings::ReadResult file =
        settings::readFile(settings::locate(applicationFolder()).readFrom);
    switch (file.status) {
    case settings::ReadStatus::Missing:
        // No options saved yet: the web page gives GMT, so the zone's offset now sets the
        // clock to local time (0 is right in GMT only).
        zoneSeen_ = platform::sys().zoneNow().seconds;
        setOffsetSeconds(*zoneSeen_);
        return;
    case settings::ReadStatus::BadHeader:
        // The options were never read: no run may start while the box waits for the user.
        stopRuns();
        platform::sys().messageBox("Error",
                                   "Error in INI file!\r\nPlease contact your administrator.",
                                   platform::MessageIcon::Error);
        endProcess(0);
        return;
    case settings::ReadStatus::Ok:
        break;
    }
    // In file order: a key given twice ends with its last value, and a check box changed here
    // raises its click event at once.
    using settings::Key;
    for (const settings::Assignment& a : file.assignments) {
        switch (a.key) {
        case Key::Atomic:
            CheckBox1->setChecked(a.number == 1);
            break;
        case Key::Server:
            Edit1->setText(QString::fromStdString(a.text));
            serverRead_ = a.text;
            serverShown_ = Edit1->text();
            serverWasRead_ = true;
            break;
        case Key::SyncHr:
            RxSpinEdit2->setValue(a.number);
            break;
        case Key::SyncMin:
            RxSpinEdit3->setValue(a.number);
            break;
        case Key::SyncSec:
            RxSpinEdit4->setValue(a.number);
            break;
        case Key::OffsetHr:
            RxSpinEdit5->setValue(a.number);
            break;
        case Key::OffsetMin:
            RxSpinEdit6->setValue(a.number);
            break;
        case Key::OffsetSec:
            RxSpinEdit7->setValue(a.number);
            break;
        case Key::BeepFail:
            CheckBox2->setChecked(a.number == 1);
            break;
        case Key::BeepSuccess:
            CheckBox3->setChecked(a.number == 1);
            break;
        }
    }
    // The offset read was last saved when the file was written: it is compared with the zone
    // as it was then, so that an offset that followed the zone before still follows it after a
    // start across a change of summer time.
    platform::System& system = platform::sys();
    zoneSeen_ = (file.modified > 0 ? system.zoneOffsetAt(file.modified) : system.zoneNow()).seconds;
}

void TForm1::saveFollowedOffset() {
    const settings::Place place = settings::locate(applicationFolder());
    if (platform::readRegularFile(place.readFrom, 0))
        SaveSettings();
}

bool TForm1::SaveSettings() {
    settings::Values v;
    v.atomic = useWebTime();
    v.server =
        serverWasRead_ && Edit1->text() == serverShown_ ? serverRead_ : Edit1->text().toStdString();
    v.syncHr = RxSpinEdit2->text();
    v.syncMin = RxSpinEdit3->text();
    v.syncSec = RxSpinEdit4->text();
    v.offsetHr = RxSpinEdit5->text();
    v.offsetMin = RxSpinEdit6->text();
    v.offsetSec = RxSpinEdit7->text();
    v.beepFail = beepOnFail();
    v.beepSuccess = beepOnSuccess();
    const settings::Place place = settings::locate(applicationFolder());
    int error = place.saveTo == place.besideFile ? 0 : platform::makeFolderFor(place.saveTo);
    std::string why;
    if (error == 0) {
        const platform::ReplaceResult saved = settings::writeFile(place.saveTo, v);
        if (saved)
            return true;
        error = saved.error;
        why = saved.why; // where the error number alone would not say it
    }
    // Nothing typed may be lost without a word: the user learns where the save was tried and
    // why it failed, and the window stays open.
    std::string text = "Unable to save the settings.";
    if (place.saveTo != place.besideFile)
        text += "\n" + place.besideFile + ": the program's folder cannot be written (" +
                reason(place.besideRefusal) + ")";
    text += "\n" + (why.empty() ? place.saveTo + ": " + reason(error) : why);
    platform::sys().messageBox("Tivanel", text, platform::MessageIcon::Error);
    return false;
}
