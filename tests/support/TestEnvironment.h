#pragma once
// What every test and benchmark program sets before it makes its QApplication.
#include <QByteArray>
#include <QtGlobal>

#ifdef _WIN32
#include <cstdlib>

// The Windows C library sets and clears variables under other names.
inline int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif

namespace testsupport {

// The offscreen platform (gtest_discover_tests runs the binaries at build time, without the
// test environment; Windows builds have only the windows platform, and their tests a display of
// their own) and, since date and time texts depend on the locale, one whose short date reads
// dd/MM/yyyy. Either is kept when the environment already names one.
inline void pinTestEnvironment() {
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "en_GB.UTF-8");
}

} // namespace testsupport
