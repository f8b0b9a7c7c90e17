#include "platform/windows/desktop/WindowsSystem.h"
#include "platform/windows/os/WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using platform::WindowShow;

// A top-level window of the test's own, made with the system's calls, under a title that no
// other window has (and that is not all ASCII).
class NativeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        title = "Tivanel test \xc3\xbc " + std::to_string(GetCurrentProcessId());
        window =
            CreateWindowExW(0, L"STATIC", platform::toWide(title).c_str(), WS_OVERLAPPEDWINDOW, 10,
                            10, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << platform::systemErrorText(GetLastError());
    }
    void TearDown() override {
        if (window)
            DestroyWindow(window);
    }
    platform::WindowHandle handle() const {
        return reinterpret_cast<platform::WindowHandle>(window);
    }

    platform::WindowsSystem system;
    std::string title;
    HWND window = nullptr;
};

TEST_F(NativeWindow, FoundByItsTitleAndGoneOnceDestroyed) {
    EXPECT_EQ(system.findWindow(title), handle());
    EXPECT_EQ(system.findWindow(title + " (another)"), 0u);
    DestroyWindow(window);
    window = nullptr;
    EXPECT_EQ(system.findWindow(title), 0u);
}

TEST_F(NativeWindow, ShownHiddenMinimisedAndRestored) {
    system.showWindow(handle(), WindowShow::Show);
    EXPECT_TRUE(IsWindowVisible(window));
    system.showWindow(handle(), WindowShow::Hide);
    EXPECT_FALSE(IsWindowVisible(window));

    ShowWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(system.isIconic(handle()));
    system.showWindow(handle(), WindowShow::Restore);
    EXPECT_FALSE(system.isIconic(handle()));
    EXPECT_TRUE(IsWindowVisible(window));

    ShowWindow(window, SW_MINIMIZE);
    system.showWindow(handle(), WindowShow::ShowNormal);
    EXPECT_FALSE(system.isIconic(handle()));
    system.bringWindowToTop(handle());
    system.setForegroundWindow(handle());
    system.setFocus(handle());
    EXPECT_TRUE(IsWindowVisible(window));

    // No window and a window that has gone are harmless.
    system.showWindow(0, WindowShow::Show);
    EXPECT_FALSE(system.isIconic(0));
}

TEST(WindowsKeys, CharactersAndScanCodesOfAUsKeyboard) {
    HKL layouts[16];
    const int count = GetKeyboardLayoutList(16, layouts);
    if (count > 0 && LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))) != 0x0409)
        GTEST_SKIP() << "the keyboard layout is not US English";
    platform::WindowsSystem system;
    struct Case {
        char c;
        std::uint8_t vk, shift;
    } cases[] = {
        {'a', 'A', 0},      {'A', 'A', 1},      {'1', '1', 0},      {'!', '1', 1},
        {' ', VK_SPACE, 0}, {'/', VK_OEM_2, 0}, {'?', VK_OEM_2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        const platform::CharacterKey key = system.characterKey(c.c);
        EXPECT_EQ(key.virtualKey, c.vk);
        EXPECT_EQ(key.shiftState, c.shift);
    }
    EXPECT_EQ(system.scanCode('A'), 0x1E);
    EXPECT_EQ(system.scanCode(VK_RETURN), 0x1C);
    EXPECT_EQ(system.scanCode(VK_SPACE), 0x39);
}

// The browser's command as the registry holds it: the program's path in quotes, then its
// arguments. The home-page link takes the path between the first two quotes.
TEST(WindowsBrowser, TheRegistrysCommandHasAQuotedProgram) {
    platform::WindowsSystem system;
    const std::string command = system.browserCommand();
    if (command.empty())
        GTEST_SKIP() << "no browser is registered for web pages here";
    ASSERT_EQ(command.front(), '"') << command;
    const std::size_t close = command.find('"', 1);
    ASSERT_NE(close, std::string::npos) << command;
    std::string program = command.substr(1, close - 1);
    std::transform(program.begin(), program.end(), program.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_EQ(program.substr(program.size() - 4), ".exe") << command;
    EXPECT_NE(command.find("%1", close), std::string::npos) << command;
}

TEST(WindowsNotify, NothingToSayWithoutATrayIcon) {
    platform::WindowsSystem system;
    EXPECT_FALSE(system.notify("Tivanel", "no icon to speak from"));
}

} // namespace
