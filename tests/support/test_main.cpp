// Entry of every test program: a QApplication on the offscreen platform with the fake
// system installed, then GoogleTest.
#include "tests/support/FakeSystem.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace testsupport {
namespace {
FakeSystem* installed = nullptr;
}
FakeSystem& fake() {
    return *installed;
}
} // namespace testsupport

int main(int argc, char** argv) {
    // gtest_discover_tests runs the binaries at build time, without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Date and time texts depend on the locale: pin one whose short date reads dd/MM/yyyy.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "en_GB.UTF-8");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::FakeSystem fake;
    testsupport::installed = &fake;
    platform::setSystem(&fake);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    platform::setSystem(nullptr);
    return rc;
}
