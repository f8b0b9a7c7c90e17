#pragma once
// A fresh main window and Event Log window for each test, against the fake system.
#include "app/Windows.h"
#include "app/main.h"
#include "platform/os/EventLoop.h"
#include "sync/log.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <optional>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::fake().reset();
        testsupport::fake().exePath = folder.file("tivanel");
        platform::setEnding(false);
        windows.emplace();
    }
    void TearDown() override {
        windows.reset();
        platform::setEnding(false);
    }
    testsupport::FakeSystem& sys() { return testsupport::fake(); }
    std::string folderPath() const { return folder.path() + "/"; }

    testsupport::TempFolder folder; // the application folder: Tivanel.ini lands here
    std::optional<app::Windows> windows;
};
