#include "platform/os/ExitSignals.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The end of the session reaches a program with windows through them: it is told once, as an
// ending signal, before the answer goes back.
TEST(WindowsExitSignals, TheSessionsEndIsToldOnce) {
    platform::ExitSignals ending;
    int told = 0;
    QObject::connect(&ending, &platform::ExitSignals::received, [&told] { ++told; });
    QWidget window;
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());

    SendMessageW(hwnd, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(told, 0) << "the session goes on";
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(told, 1);
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(told, 1) << "told once";
}

} // namespace
