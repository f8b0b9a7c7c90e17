// The program's own windows: the Event Log at its cap, and a whole web sync run against a
// loopback page, next to a bare request for the same page.
#include "BenchSupport.h"
#include "app/Windows.h"
#include "app/main.h"
#include "platform/os/EventLoop.h"
#include "sources/BrowserSource.h"
#include "sync/WebPath.h"
#include "sync/log.h"
#include "tests/support/Files.h"
#include "tests/support/PageServer.h"
#include "tests/support/ScopedValue.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A fresh pair of windows against the stand-in, the application folder in a temporary one.
struct Windows {
    testsupport::TempFolder folder;
    Windows() {
        benchsupport::fake().reset();
        benchsupport::fake().exePath = folder.file("tivanel");
        windows.emplace();
    }
    std::optional<app::Windows> windows;
};

// One more line into an Event Log that already holds its 1000: the newest goes on top, the
// oldest leaves.
void BM_EventLogInsertAt1000(benchmark::State& state) {
    Windows w;
    for (int i = 0; i < 1000; ++i)
        Form1->addLogLine("Current time at http://127.0.0.1:8123 is 14/12/2007 10:00:" +
                          std::to_string(i % 60));
    for (auto _ : state)
        Form1->addLogLine("Current time at http://127.0.0.1:8123 is 14/12/2007 10:00:00");
    if (Form8->ListBox1->count() != 1000)
        state.SkipWithError("the Event Log is not kept at 1000 lines");
}
BENCHMARK(BM_EventLogInsertAt1000)->Unit(benchmark::kMicrosecond);

// The time page as tivanel-timepage serves it.
const QByteArray timePage = "14/12/07, 10:00:00\n";
const QByteArray timePageType = "text/html; charset=us-ascii";

// Sync Now with the web source until the clock-set call, against a loopback time page.
void BM_SyncNowToClockSet(benchmark::State& state) {
    testsupport::PageServer server;
    server.add(clocksync::WebPath, {testsupport::http(200, timePageType, timePage)});
    const testsupport::ScopedValue<std::string> base(BaseAddress, server.base());
    Windows w;
    Form1->CheckBox1->setChecked(true);
    for (auto _ : state) {
        const std::size_t before = benchsupport::fake().clockSets.size();
        const std::int64_t start = nowNs();
        Form1->Button3Click();
        if (benchsupport::fake().clockSets.size() != before + 1) {
            state.SkipWithError("the run did not set the clock");
            break;
        }
        state.SetIterationTime(double(benchsupport::fake().clockSetAtNs - start) * 1e-9);
    }
}
BENCHMARK(BM_SyncNowToClockSet)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same page fetched by one bare request, the floor for the run above.
void BM_BareGet(benchmark::State& state) {
    testsupport::PageServer server;
    server.add(clocksync::WebPath, {testsupport::http(200, timePageType, timePage)});
    const QUrl url(QString::fromStdString(server.url(clocksync::WebPath)));
    QNetworkAccessManager net;
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(url)));
        platform::waitUntil([&] { return reply->isFinished(); });
        if (reply->readAll() != timePage) {
            state.SkipWithError("the page did not arrive");
            break;
        }
    }
}
BENCHMARK(BM_BareGet)->Unit(benchmark::kMillisecond);

// The same request followed by one tick of a 1 ms timer: the page reader polls the browser at
// that interval once the page has completed, so every run holds one such tick after its request
// (the run's own client is lighter than this one, so the run may still read below it).
void BM_BareGetThenOneTick(benchmark::State& state) {
    testsupport::PageServer server;
    server.add(clocksync::WebPath, {testsupport::http(200, timePageType, timePage)});
    const QUrl url(QString::fromStdString(server.url(clocksync::WebPath)));
    QNetworkAccessManager net;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setInterval(1);
    for (auto _ : state) {
        std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(url)));
        platform::waitUntil([&] { return reply->isFinished(); });
        tick.start();
        platform::waitUntil([&] { return !tick.isActive(); });
        if (reply->readAll() != timePage) {
            state.SkipWithError("the page did not arrive");
            break;
        }
    }
}
BENCHMARK(BM_BareGetThenOneTick)->Unit(benchmark::kMillisecond);

} // namespace
