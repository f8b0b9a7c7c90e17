#pragma once
#include "platform/desktop/Desktop.h"

#include <QObject>

#include <cstdint>
#include <string>

// Types keystrokes into the system's input stream from an 8-bit key string, optionally after
// bringing a window with a given title to the front.
//
// Each byte of a key string is one key code: 0-31 the virtual key of that number (8
// Backspace, 9 Tab, 13 Enter, 27 Escape); 32-227 a character, typed as the keyboard layout
// types it; 228-239 F1 to F12; 240 Home, 241 End, 242 Up, 243 Down, 244 Left, 245 Right,
// 246 Page Up, 247 Page Down, 248 Insert, 249 Delete; 250/251 Shift down/up, 252/253 Ctrl
// down/up, 254/255 Alt down/up.
class TSendkeys : public QObject {
    Q_OBJECT
public:
    explicit TSendkeys(QObject* owner = nullptr);

    void SendKeys(const std::string& keys);
    void SendKeysTo(const std::string& windowTitle, const std::string& keys);
    // Keeps the event loop turning for at least `milliseconds` (at least one pass).
    void Delay(std::int32_t milliseconds);
    void MakeWindowActive(platform::WindowHandle window);
    platform::WindowHandle GetHandleFromWindowTitle(const std::string& windowTitle);
};

// The virtual key of a key code that names a fixed key (0-31 and 228-255); 0 for the
// character codes 32-227, whose key depends on the keyboard layout.
std::uint8_t sendkeysFixedKey(std::uint8_t code);
