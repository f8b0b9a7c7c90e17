#include "components/Sendkeys.h"

#include "platform/os/EventLoop.h"
#include "platform/os/System.h"

#include <QTimer>

#include <algorithm>

using platform::sys;

namespace {

constexpr std::uint8_t VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
constexpr std::uint8_t shiftScanCode = 0x2A; // left Shift, whatever the layout maps

// Codes 240-249.
constexpr std::uint8_t navigationKeys[] = {
    0x24, // Home
    0x23, // End
    0x26, // Up
    0x28, // Down
    0x25, // Left
    0x27, // Right
    0x21, // Page Up
    0x22, // Page Down
    0x2D, // Insert
    0x2E, // Delete
};
// Codes 250-255 come in down/up pairs, one pair per modifier.
constexpr std::uint8_t modifierKeys[] = {VK_SHIFT, VK_CONTROL, VK_MENU};

} // namespace

std::uint8_t sendkeysFixedKey(std::uint8_t code) {
    if (code < 32)
        return code;
    if (code <= 227)
        return 0;
    if (code <= 239)
        return std::uint8_t(code - 116); // F1 = 112 .. F12 = 123
    if (code <= 249)
        return navigationKeys[code - 240];
    return modifierKeys[(code - 250) / 2];
}

TSendkeys::TSendkeys(QObject* owner) : QObject(owner) {}

void TSendkeys::SendKeys(const std::string& keys) {
    platform::Desktop& d = platform::desktop();
    bool modifierHeld = false;
    for (const char ch : keys) {
        const auto code = std::uint8_t(ch);
        if (code >= 250) {
            const std::uint8_t vk = sendkeysFixedKey(code);
            const bool down = code % 2 == 0;
            // Whichever modifier this names: a release clears the flag even while another
            // modifier is still down.
            modifierHeld = down;
            d.sendKey(vk, d.scanCode(vk), down);
        } else {
            std::uint8_t vk = sendkeysFixedKey(code);
            std::uint8_t shiftState = 0;
            if (code >= 32 && code <= 227) {
                const platform::CharacterKey key = d.characterKey(ch);
                vk = key.virtualKey;
                shiftState = key.shiftState;
            }
            const std::uint8_t scanCode = d.scanCode(vk);
            // Any shift state, also one asking for Ctrl or Alt, gets Shift and only Shift.
            const bool autoShift = !modifierHeld && shiftState != 0;
            if (autoShift)
                d.sendKey(VK_SHIFT, shiftScanCode, true);
            d.sendKey(vk, scanCode, true);
            d.sendKey(vk, scanCode, false);
            if (autoShift)
                d.sendKey(VK_SHIFT, shiftScanCode, false);
        }
        // Let the receiving window react before the next key.
        platform::processMessages();
    }
}

void TSendkeys::SendKeysTo(const std::string& windowTitle, const std::string& keys) {
    MakeWindowActive(GetHandleFromWindowTitle(windowTitle));
    SendKeys(keys);
}

void TSendkeys::Delay(std::int32_t milliseconds) {
    platform::System& s = sys();
    const std::uint32_t start = s.tickCount();
    // One pass first, whatever the duration; then wait for events, with a timer armed for
    // the time still to go so that the wait ends when the duration is up. Unsigned
    // subtraction keeps the elapsed time right across the wrap of the tick count.
    platform::processMessages();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    platform::waitUntil([&] {
        const std::uint32_t elapsed = s.tickCount() - start;
        if (std::int64_t(elapsed) >= std::int64_t(milliseconds))
            return true;
        timer.start(int(std::min<std::int64_t>(std::int64_t(milliseconds) - elapsed, INT32_MAX)));
        return false;
    });
}

void TSendkeys::MakeWindowActive(platform::WindowHandle window) {
    platform::Desktop& d = platform::desktop();
    if (d.isIconic(window))
        d.showWindow(window, platform::WindowShow::Restore);
    else
        d.bringWindowToTop(window);
}

platform::WindowHandle TSendkeys::GetHandleFromWindowTitle(const std::string& windowTitle) {
    // The title travels as a zero-terminated text of at most 255 characters.
    std::string title = windowTitle.substr(0, 255);
    title.resize(std::min(title.size(), title.find('\0')));
    return platform::desktop().findWindow(title);
}
