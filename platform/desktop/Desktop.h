#pragma once
#include <cstdint>
#include <string>

class QWidget;

namespace platform {

using WindowHandle = std::uintptr_t; // 0: no window

// How showWindow leaves a window.
enum class WindowShow {
    Hide,       // withdrawn from the screen
    Show,       // shown, raised and active, its state kept
    ShowNormal, // shown in its normal state (not minimised), raised and active
    Restore,    // a minimised window back to its normal state, raised and active
};

// The key that types a character: its virtual key and the shift state it needs (0 none,
// 1 Shift). Both are 0xFF when no key types the character.
struct CharacterKey {
    std::uint8_t virtualKey = 0xFF;
    std::uint8_t shiftState = 0xFF;
};

// Every action on the desktop's windows and keyboard that the program performs goes through
// this interface, so that tests can replace the desktop with a recording fake. Keys are named
// by virtual-key number (the classic desktop numbering that key strings use).
class Desktop {
public:
    virtual ~Desktop() = default;

    // Keeps `window` above ordinary windows while `topMost` is on.
    virtual void setTopMost(QWidget* window, bool topMost) = 0;

    // Top-level windows
    virtual WindowHandle findWindow(const std::string& title) = 0; // 0: none has that title
    virtual void showWindow(WindowHandle w, WindowShow how) = 0;
    virtual bool isIconic(WindowHandle w) = 0;
    virtual void bringWindowToTop(WindowHandle w) = 0;
    virtual void setForegroundWindow(WindowHandle w) = 0;
    virtual void setFocus(WindowHandle w) = 0;

    // Synthetic keyboard input
    virtual void sendKey(std::uint8_t virtualKey, std::uint8_t scanCode, bool down) = 0;
    virtual CharacterKey characterKey(char c) = 0;
    virtual std::uint8_t scanCode(std::uint8_t virtualKey) = 0; // 0: the key has none
};

// The desktop the program talks to; set once by the entry (or a test's main).
Desktop& desktop();
void setDesktop(Desktop* d);

} // namespace platform
