#pragma once
#include "platform/desktop/Desktop.h"
#include "platform/os/System.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The one recording stand-in for the machine and its desktop, shared by all tests. Every call
// is recorded; answers come from the public fields, which a test sets before it acts.
class FakeSystem : public platform::System, public platform::Desktop {
public:
    struct Box {
        std::string title, text;
        platform::MessageIcon icon;
        QWidget* owner; // the window the real box would belong to (platform::dialogPlace)
    };
    struct ClockSet {
        platform::LocalDateTime time;
        bool interactive;
        std::size_t notificationsBefore = 0; // how many notifications had come by then
    };
    struct KeyEvent {
        std::uint8_t vk, scan;
        bool down;
        friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
    };
    struct Notification {
        std::string title, body;
        friend bool operator==(const Notification&, const Notification&) = default;
    };
    struct Launch {
        std::string file, parameters;
    };

    FakeSystem();
    ~FakeSystem() override;
    void reset(); // back to the state of a new fake

    // --- answers ---
    std::string exePath = "/opt/tivanel/tivanel";
    std::string interpreter = "/bin/sh";
    std::string capture; // private temp folder, made per fake
    platform::LocalDateTime clock{2007, 12, 14, 15, 22, 10, 0};
    platform::ClockResult clockResult; // what setLocalTime answers
    platform::ZoneOffset zone{0, "GMT"};
    // The zone's offset at a moment (zoneOffsetAt); unset: `zone` at every moment.
    std::function<platform::ZoneOffset(std::int64_t)> zoneThen;
    bool clockGroupHelps = false; // what clockGroupWouldHelp() answers
    bool notificationBus = true;  // notify() finds a session bus
    std::uint32_t ticks = 0;
    std::uint32_t tickStep = 1; // each tickCount() call advances by this
    std::string browser;
    bool notificationArea = true; // what notificationAreaAvailable() answers
    platform::LocaleSettings localeSettings;
    std::function<void(const Box&)> onMessageBox;            // runs while the "modal" box is open
    std::function<void(const std::string&)> lateClockAnswer; // as set by the program
    // Holds each box open this long with the event loop turning (after onMessageBox), as a
    // user who reads it would; 0: closed at once.
    int holdBoxMs = 0;

    // --- records ---
    std::vector<ClockSet> clockSets;
    int timeChangeBroadcasts = 0;
    int beeps = 0;
    std::vector<Box> boxes;
    std::vector<Launch> launches;
    std::vector<Notification> notifications; // those handed over while there was a bus
    std::vector<std::pair<QWidget*, bool>> topMostCalls;
    std::vector<KeyEvent> keyEvents;
    std::vector<std::string> windowCalls; // "show 7 normal", "top 7", ... in call order

    // --- platform::System ---
    std::string executablePath() override { return exePath; }
    std::string interpreterPath() override { return interpreter; }
    std::string captureFolder() override { return capture; }
    platform::LocalDateTime now() override { return clock; }
    platform::ZoneOffset zoneNow() override { return zone; }
    platform::ZoneOffset zoneOffsetAt(std::int64_t unixSeconds) override {
        return zoneThen ? zoneThen(unixSeconds) : zone;
    }
    platform::ClockResult setLocalTime(const platform::LocalDateTime& t, bool interactive) override;
    void setLateClockAnswerHandler(std::function<void(const std::string&)> handler) override {
        lateClockAnswer = std::move(handler);
    }
    void broadcastTimeChange() override { ++timeChangeBroadcasts; }
    bool clockGroupWouldHelp() override { return clockGroupHelps; }
    std::uint32_t tickCount() override;
    void messageBeep() override { ++beeps; }
    void messageBox(const std::string& title, const std::string& text,
                    platform::MessageIcon icon) override;
    bool notify(const std::string& title, const std::string& body) override {
        if (notificationBus)
            notifications.push_back({title, body});
        return notificationBus;
    }
    std::string browserCommand() override { return browser; }
    void shellExecute(const std::string& file, const std::string& parameters) override {
        launches.push_back({file, parameters});
    }
    bool notificationAreaAvailable() override { return notificationArea; }
    platform::LocaleSettings locale() override { return localeSettings; }

    // --- platform::Desktop ---
    void setTopMost(QWidget* window, bool topMost) override {
        topMostCalls.emplace_back(window, topMost);
    }
    platform::WindowHandle findWindow(const std::string& title) override;
    void showWindow(platform::WindowHandle w, platform::WindowShow how) override;
    bool isIconic(platform::WindowHandle w) override;
    void bringWindowToTop(platform::WindowHandle w) override;
    void setForegroundWindow(platform::WindowHandle w) override;
    void setFocus(platform::WindowHandle w) override;
    void sendKey(std::uint8_t vk, std::uint8_t scan, bool down) override {
        keyEvents.push_back({vk, scan, down});
    }
    platform::CharacterKey characterKey(char c) override;
    std::uint8_t scanCode(std::uint8_t vk) override { return vk; }

    // Windows the fake pretends exist: title -> handle, and which are minimised.
    std::vector<std::pair<std::string, platform::WindowHandle>> windows;
    std::vector<platform::WindowHandle> iconic;

private:
    explicit FakeSystem(int) {} // blank state, no folder: used by reset()
};

// The fake installed for this test process (by the test main).
FakeSystem& fake();

} // namespace testsupport
