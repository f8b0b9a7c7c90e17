// Sets the clock to the local time given on the command line through the program's own
// clock routine and prints the outcome: "ok", or "refused: <reason>" (exit code 1).
// It refuses to run unless the clock interception library is preloaded, so that starting it
// by hand can never move this machine's clock.
#include "platform/os/SystemClock.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "tivanel_clockintercept")) {
        std::fprintf(stderr, "clock_probe: only runs with the clock interception library\n");
        return 2;
    }
    if (argc != 8) {
        std::fprintf(stderr, "usage: clock_probe year month day hour minute second ms\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    platform::LocalDateTime t;
    t.year = std::atoi(argv[1]);
    t.month = std::atoi(argv[2]);
    t.day = std::atoi(argv[3]);
    t.hour = std::atoi(argv[4]);
    t.minute = std::atoi(argv[5]);
    t.second = std::atoi(argv[6]);
    t.millisecond = std::atoi(argv[7]);
    const platform::ClockResult r = platform::setSystemClock(t, false);
    if (r.ok) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("refused: %s\n", r.reason.c_str());
    return 1;
}
