// Sets the clock to the local time given on the command line through the program's own
// clock routine and prints the outcome: "ok", or "refused: <reason>" (exit code 1).
// It refuses to run unless the clock interception library is preloaded, so that starting it
// by hand can never move this machine's clock.
//   --blocking: no application object, so the time service is awaited as `net` awaits it;
//     otherwise the event loop turns meanwhile, and the turns are counted on standard error
//     ("loop turns: N").
//   --interactive: the time service may ask the user for authorisation.
//   --twice: a second change at once after the first, then (with the loop) up to 10 s for a
//     late answer to the first, printed as "late: <text>".
//   CLOCK_PROBE_TIMEOUT_MS in the environment shortens the time service's bound.
#include "platform/os/SystemClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "tivanel_clockintercept")) {
        std::fprintf(stderr, "clock_probe: only runs with the clock interception library\n");
        return 2;
    }
    bool blocking = false, interactive = false, twice = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        blocking = blocking || std::strcmp(argv[first], "--blocking") == 0;
        interactive = interactive || std::strcmp(argv[first], "--interactive") == 0;
        twice = twice || std::strcmp(argv[first], "--twice") == 0;
    }
    char** time = argv + first;
    if (argc - first != 7) {
        std::fprintf(stderr, "usage: clock_probe [--blocking] [--interactive] [--twice] year "
                             "month day hour minute second ms\n");
        return 2;
    }
    if (const char* ms = std::getenv("CLOCK_PROBE_TIMEOUT_MS"))
        platform::setTimeServiceTimeout(std::atoi(ms));
    std::unique_ptr<QCoreApplication> app;
    QTimer* tick = nullptr;
    int turns = 0;
    if (!blocking) {
        app = std::make_unique<QCoreApplication>(argc, argv);
        tick = new QTimer(app.get());
        QObject::connect(tick, &QTimer::timeout, [&turns] { ++turns; });
        tick->start(20);
    }
    platform::LocalDateTime t;
    t.year = std::atoi(time[0]);
    t.month = std::atoi(time[1]);
    t.day = std::atoi(time[2]);
    t.hour = std::atoi(time[3]);
    t.minute = std::atoi(time[4]);
    t.second = std::atoi(time[5]);
    t.millisecond = std::atoi(time[6]);
    std::string late;
    platform::setLateTimeServiceAnswerHandler([&late](const std::string& text) { late = text; });
    auto print = [](const platform::ClockResult& r) {
        if (r.ok)
            std::printf("ok\n");
        else
            std::printf("refused: %s\n", r.reason.c_str());
        return r.ok;
    };
    bool ok = print(platform::setSystemClock(t, interactive));
    if (!blocking)
        std::fprintf(stderr, "loop turns: %d\n", turns);
    if (twice) {
        ok = print(platform::setSystemClock(t, interactive)) && ok;
        if (!blocking) {
            QTimer bound;
            bound.setSingleShot(true);
            bound.start(10000);
            while (late.empty() && bound.isActive())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            std::printf("late: %s\n", late.empty() ? "(none within 10 s)" : late.c_str());
        }
    }
    return ok ? 0 : 1;
}
