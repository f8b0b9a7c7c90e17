#pragma once
// What every test and benchmark program sets before it makes its QApplication.
#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// The offscreen platform (gtest_discover_tests runs the binaries at build time, without the
// test environment) and, since date and time texts depend on the locale, one whose short date
// reads dd/MM/yyyy. Either is kept when the environment already names one.
inline void pinTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "en_GB.UTF-8");
}

} // namespace testsupport
