/*
 * Stands in for the platform's clock, dialogs and windows during tests: calls are recorded in
 * lists and answered from fields a test can set beforehand. Window calls share one list, so their
 * order can be checked. Captured output gets a real temporary folder, which reset() replaces
 * together with the rest of the state.
 */
#include "tests/support/FakeSystem.h"

#include "platform/desktop/DialogOwner.h"
#include "tests/support/Files.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace testsupport {

FakeSystem::FakeSystem() {
    reset();
}

FakeSystem::~FakeSystem() {
    std::error_code ec;
    if (!capture.empty())
        std::filesystem::remove_all(capture, ec);
}

void FakeSystem::reset() {
    std::error_code ec;
    if (!capture.empty())
        std::filesystem::remove_all(capture, ec);
    // The int argument picks another constructor; the default one calls reset() and would recurse
    // without end. The old folder is removed before the move overwrites its path, and the new one
    // is made after it.
    FakeSystem fresh(0);
    *this = std::move(fresh);
    if (const std::string made = makeTempFolder("tivanel-test"); !made.empty())
        capture = made + "/";
}

platform::ClockResult FakeSystem::setLocalTime(const platform::LocalDateTime& t, bool interactive) {
    // Recorded even when the set fails; the notification count shows how many had been sent by
    // then.
    clockSets.push_back({t, interactive, notifications.size()});
    if (clockResult.ok)
        clock = t;
    return clockResult;
}

// Each reading moves the time on: with ticks 100 and tickStep 10, two calls give 100 and 110.
std::uint32_t FakeSystem::tickCount() {
    const std::uint32_t now = ticks;
    ticks += tickStep;
    return now;
}

void FakeSystem::messageBox(const std::string& title, const std::string& text,
                            platform::MessageIcon icon) {
    // Stored before the callback runs, which gets a copy because it may itself open a box and add
    // to the list.
    boxes.push_back({title, text, icon, platform::dialogPlace().owner});
    if (onMessageBox)
        onMessageBox(Box(boxes.back()));
    if (holdBoxMs > 0) {
        // A nested event loop keeps timers running while the box counts as open.
        QEventLoop open;
        QTimer::singleShot(holdBoxMs, &open, &QEventLoop::quit);
        open.exec();
    }
}

platform::WindowHandle FakeSystem::findWindow(const std::string& title) {
    windowCalls.push_back("find " + title);
    for (auto& [t, h] : windows)
        if (t == title)
            return h;
    return 0;
}

void FakeSystem::showWindow(platform::WindowHandle w, platform::WindowShow how) {
    const char* name = "?";
    switch (how) {
    case platform::WindowShow::Hide:
        name = "hide";
        break;
    case platform::WindowShow::Show:
        name = "show";
        break;
    case platform::WindowShow::ShowNormal:
        name = "normal";
        break;
    case platform::WindowShow::Restore:
        name = "restore";
        break;
    }
    windowCalls.push_back("show " + std::to_string(w) + " " + name);
}

bool FakeSystem::isIconic(platform::WindowHandle w) {
    windowCalls.push_back("iconic " + std::to_string(w));
    return std::find(iconic.begin(), iconic.end(), w) != iconic.end();
}

void FakeSystem::bringWindowToTop(platform::WindowHandle w) {
    windowCalls.push_back("top " + std::to_string(w));
}

void FakeSystem::setForegroundWindow(platform::WindowHandle w) {
    windowCalls.push_back("foreground " + std::to_string(w));
}

void FakeSystem::setFocus(platform::WindowHandle w) {
    windowCalls.push_back("focus " + std::to_string(w));
}

// A US keyboard in miniature: letters and digits, capitals with Shift; anything else has no key.
platform::CharacterKey FakeSystem::characterKey(char c) {
    // Both cases share the capital's key code: 'a' gives 65 with 0, 'A' gives 65 with 1 for Shift.
    if (c >= 'a' && c <= 'z')
        return {std::uint8_t(c - 'a' + 'A'), 0};
    if (c >= 'A' && c <= 'Z')
        return {std::uint8_t(c), 1};
    if (c >= '0' && c <= '9')
        return {std::uint8_t(c), 0};
    if (c == ' ')
        return {0x20, 0};
    return {}; // both 0xFF
}

} // namespace testsupport
