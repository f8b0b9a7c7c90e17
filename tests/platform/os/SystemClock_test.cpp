// The real clock routine, run in a child process under the clock interception library: the
// library records the attempt and never performs it, and the system bus points nowhere, so
// the time-service fall-back cannot reach a real clock either.
#include "tests/support/Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct ProbeRun {
    int exitCode = -1;
    std::string out;
    std::string log;
};

ProbeRun runProbe(bool refuse) {
    const testsupport::TempFolder dir;
    const QString logPath = QString::fromStdString(dir.file("clock.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", CLOCKINTERCEPT_PATH);
    env.insert("TIVANEL_CLOCK_LOG", logPath);
    env.insert("TIVANEL_CLOCK_REFUSE", refuse ? "1" : "0");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("TZ", "Europe/Berlin");
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(CLOCK_PROBE_PATH, {"2030", "6", "15", "12", "34", "56", "789"});
    ProbeRun r;
    // Generous bound: only proves the fall-back did not hang.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.log = testsupport::readFile(logPath.toStdString());
    return r;
}

// 15 June 2030 12:34:56.789 in Berlin (summer time, UTC+2).
constexpr const char* expectedSet = "clock_settime 1907750096.789000000";

TEST(SystemClockProcess, SetsTheLocalTimeAsRealtimeSeconds) {
    const ProbeRun r = runProbe(false);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.log, std::string(expectedSet) + "\n");
}

TEST(SystemClockProcess, RefusalWithoutTimeServiceIsReported) {
    const ProbeRun r = runProbe(true);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.out, "refused: Permission denied; no system bus (unix:path=/nonexistent: No such "
                     "file or directory); cap_sys_time on the program lets it set the clock "
                     "itself\n");
    EXPECT_EQ(r.log, std::string(expectedSet) + " refused\n");
}

} // namespace
