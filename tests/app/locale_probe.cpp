// Prints the regional settings that the program reads from the system, as the environment
// (LC_ALL, LANG) of this process gives them: one field a line, in the order of LocaleSettings.
#include "platform/desktop/LinuxSystem.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::LinuxSystem system;
    const platform::LocaleSettings l = system.locale();
    std::printf("%s\n%c\n%c\n%d\n%d\n%s\n%s\n%d\n", l.shortDatePattern.c_str(), l.dateSeparator,
                l.timeSeparator, int(l.twentyFourHour), int(l.hourLeadingZero),
                l.amDesignator.c_str(), l.pmDesignator.c_str(), int(l.markerBeforeTime));
    return 0;
}
