// Entry of every test program: a QApplication on the offscreen platform with the fake
// system installed, then GoogleTest.
#include "tests/support/FakeSystem.h"
#include "tests/support/TestEnvironment.h"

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
    testsupport::pinTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testsupport::FakeSystem fake;
    testsupport::installed = &fake;
    platform::setSystem(&fake);
    platform::setDesktop(&fake);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    return rc;
}
