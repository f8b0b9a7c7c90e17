// Top-level windows and synthetic keys, through the system's own calls. A handle is the
// window's HWND; a window that has gone meanwhile makes each call a harmless failure.
#include "platform/windows/desktop/WindowsSystem.h"

#include "platform/windows/os/WindowsText.h"

#include <windows.h>

namespace platform {

namespace {

HWND hwnd(WindowHandle w) {
    return reinterpret_cast<HWND>(w);
}

// Falls back to SW_SHOW for a value outside the enumeration.
int showCommand(WindowShow how) {
    switch (how) {
    case WindowShow::Hide:
        return SW_HIDE;
    case WindowShow::Show:
        return SW_SHOW;
    case WindowShow::ShowNormal:
        return SW_SHOWNORMAL;
    case WindowShow::Restore:
        return SW_RESTORE;
    }
    return SW_SHOW;
}

} // namespace

// Matches the whole title, whatever the window's class. When no window has it the result is 0,
// which the methods below take as no window.
WindowHandle WindowsSystem::findWindow(const std::string& title) {
    return reinterpret_cast<WindowHandle>(FindWindowW(nullptr, toWide(title).c_str()));
}

void WindowsSystem::showWindow(WindowHandle w, WindowShow how) {
    if (w != 0)
        ShowWindow(hwnd(w), showCommand(how));
}

bool WindowsSystem::isIconic(WindowHandle w) {
    return w != 0 && IsIconic(hwnd(w));
}

void WindowsSystem::bringWindowToTop(WindowHandle w) {
    if (w != 0)
        BringWindowToTop(hwnd(w));
}

void WindowsSystem::setForegroundWindow(WindowHandle w) {
    if (w != 0)
        SetForegroundWindow(hwnd(w));
}

// Windows gives the focus only to a window attached to the calling thread's message queue.
void WindowsSystem::setFocus(WindowHandle w) {
    if (w != 0)
        SetFocus(hwnd(w));
}

// One call is half a keystroke: a key sent down stays down until a second call releases it.
void WindowsSystem::sendKey(std::uint8_t virtualKey, std::uint8_t scanCode, bool down) {
    keybd_event(virtualKey, scanCode, down ? 0 : KEYEVENTF_KEYUP, 0);
}

CharacterKey WindowsSystem::characterKey(char c) {
    // The low byte is the virtual key, the high byte the shift state (1 Shift, 2 Ctrl, 4 Alt):
    // 0x0141 splits into 0x41 and 1. A character the keyboard layout lacks gives 0xFF in both.
    const auto key = std::uint16_t(VkKeyScanA(c));
    return {std::uint8_t(key & 0xFF), std::uint8_t(key >> 8)};
}

std::uint8_t WindowsSystem::scanCode(std::uint8_t virtualKey) {
    return std::uint8_t(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
}

} // namespace platform
