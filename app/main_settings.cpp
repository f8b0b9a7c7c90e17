// Reading and writing the settings file beside the executable.
#include "app/main.h"

#include "platform/desktop/RxSpinEdit.h"
#include "platform/os/System.h"
#include "settings/SettingsFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {

std::string settingsPath(const QLabel* folder) {
    return folder->text().toStdString() + std::string(settings::FileName);
}

} // namespace

void TForm1::LoadSettings() {
    const settings::ReadResult file = settings::readFile(settingsPath(Label8));
    switch (file.status) {
    case settings::ReadStatus::Missing:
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
}

void TForm1::SaveSettings() {
    settings::Values v;
    v.atomic = CheckBox1->isChecked();
    v.server =
        serverWasRead_ && Edit1->text() == serverShown_ ? serverRead_ : Edit1->text().toStdString();
    v.syncHr = RxSpinEdit2->text();
    v.syncMin = RxSpinEdit3->text();
    v.syncSec = RxSpinEdit4->text();
    v.offsetHr = RxSpinEdit5->text();
    v.offsetMin = RxSpinEdit6->text();
    v.offsetSec = RxSpinEdit7->text();
    v.beepFail = CheckBox2->isChecked();
    v.beepSuccess = CheckBox3->isChecked();
    // A failed write is not reported: the options stay in effect in the controls.
    settings::writeFile(settingsPath(Label8), v);
}
