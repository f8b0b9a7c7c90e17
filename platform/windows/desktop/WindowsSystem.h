#pragma once
#include "platform/desktop/Desktop.h"
#include "platform/os/System.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

// The real Windows machine and its desktop, through the system's own calls. Its operations live
// in a few files by theme: WindowsSystem.cpp (process, dialogs, desktop), WindowsSystemClock.cpp
// (clock), WindowsLocale.cpp (regional settings), WindowsWindows.cpp (top-level windows and
// synthetic keys).
class WindowsSystem : public System, public Desktop {
public:
    WindowsSystem();
    ~WindowsSystem() override;

    // Removes the private folder of captureFolder(), if it was made (the destructor does too).
    void removeCaptureFolder();

    // The tray icon whose balloon shows notifications; none: notify() reports false.
    void setNotificationIcon(QSystemTrayIcon* icon) { notificationIcon_ = icon; }

    std::string executablePath() override;
    std::string interpreterPath() override;
    std::string captureFolder() override;

    LocalDateTime now() override;
    ZoneOffset zoneNow() override;
    ZoneOffset zoneOffsetAt(std::int64_t unixSeconds) override;
    ClockResult setLocalTime(const LocalDateTime& t, bool interactive) override;
    void setLateClockAnswerHandler(std::function<void(const std::string&)> handler) override;
    void broadcastTimeChange() override;
    bool clockGroupWouldHelp() override;
    std::uint32_t tickCount() override;

    void messageBeep() override;
    void messageBox(const std::string& title, const std::string& text, MessageIcon icon) override;

    bool notify(const std::string& title, const std::string& body) override;
    std::string browserCommand() override;
    void shellExecute(const std::string& file, const std::string& parameters) override;
    bool notificationAreaAvailable() override;

    LocaleSettings locale() override;

    void setTopMost(QWidget* window, bool topMost) override;
    WindowHandle findWindow(const std::string& title) override;
    void showWindow(WindowHandle w, WindowShow how) override;
    bool isIconic(WindowHandle w) override;
    void bringWindowToTop(WindowHandle w) override;
    void setForegroundWindow(WindowHandle w) override;
    void setFocus(WindowHandle w) override;

    void sendKey(std::uint8_t virtualKey, std::uint8_t scanCode, bool down) override;
    CharacterKey characterKey(char c) override;
    std::uint8_t scanCode(std::uint8_t virtualKey) override;

private:
    std::string captureFolder_; // made on first use, removed with the object
    QPointer<QSystemTrayIcon> notificationIcon_;
};

} // namespace platform
