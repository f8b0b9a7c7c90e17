#pragma once
// A fresh main window and Event Log window for each test, against the fake system.
#include "app/main.h"
#include "platform/os/EventLoop.h"
#include "sync/log.h"
#include "tests/support/FakeSystem.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::fake().reset();
        testsupport::fake().exePath = folder.path().toStdString() + "/tivanel";
        platform::setEnding(false);
        Form1 = new TForm1;
        Form8 = new TForm8;
    }
    void TearDown() override {
        delete Form8;
        delete Form1;
        Form8 = nullptr;
        Form1 = nullptr;
        platform::setEnding(false);
    }
    testsupport::FakeSystem& sys() { return testsupport::fake(); }
    std::string folderPath() const { return folder.path().toStdString() + "/"; }

    QTemporaryDir folder; // the application folder: Tivanel.ini lands here
};
