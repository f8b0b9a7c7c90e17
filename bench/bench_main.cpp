// Entry of the benchmarks: an offscreen QApplication with the recording stand-in of the machine
// installed, then Google Benchmark.
#include "BenchSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>

namespace benchsupport {
namespace {
TimingSystem* installed = nullptr;
}

TimingSystem& fake() {
    return *installed;
}

platform::ClockResult TimingSystem::setLocalTime(const platform::LocalDateTime& t,
                                                 bool interactive) {
    clockSetAtNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    return FakeSystem::setLocalTime(t, interactive);
}

} // namespace benchsupport

int main(int argc, char** argv) {
    testsupport::pinTestEnvironment();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Every Event Log line also goes to standard error; the line is still built, but not
    // written, so that the figures do not depend on where standard error goes.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchsupport::TimingSystem system;
    benchsupport::installed = &system;
    platform::setSystem(&system);
    platform::setDesktop(&system);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::setSystem(nullptr);
    platform::setDesktop(nullptr);
    return 0;
}
