// The pure logic on the paths every sync run takes.
#include "components/NatTextHandler1.h"
#include "platform/text/InnerText.h"
#include "platform/text/LocaleSettings.h"
#include "settings/SettingsFile.h"
#include "sync/ClockAdjust.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_ExtractField(benchmark::State& state) {
    NatTextHandler nth;
    const std::string line = "14/12/07, 10:00:00 GMT+0";
    const auto index = std::int32_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(nth.ExtractField(line, index, " ", true));
}
BENCHMARK(BM_ExtractField)->Arg(0)->Arg(1)->Arg(2);

// The whole offset arithmetic of a run: nine conversions, the carries, the date rebuilt and
// both texts read back under the locale.
void BM_AdjustClock(benchmark::State& state) {
    NatTextHandler nth;
    const platform::LocaleSettings locale;
    const clocksync::OffsetTexts offset{"1", "30", "-5"};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            clocksync::adjustClock(nth, "23:59:59", "31/12/07", offset, locale));
}
BENCHMARK(BM_AdjustClock);

const settings::Values someValues{false, "time.example.org", "0", "5", "0", "1", "0", "0", true,
                                  true};

void BM_SettingsParse(benchmark::State& state) {
    const std::string file = settings::format(someValues);
    for (auto _ : state)
        benchmark::DoNotOptimize(settings::parse(file));
}
BENCHMARK(BM_SettingsParse);

void BM_SettingsFormat(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(settings::format(someValues));
}
BENCHMARK(BM_SettingsFormat);

// Reading and saving the real file: the save goes through a temporary file, a flush to the
// disk and a rename.
void BM_SettingsReadFile(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Tivanel.ini").toStdString();
    settings::writeFile(path, someValues);
    for (auto _ : state)
        benchmark::DoNotOptimize(settings::readFile(path));
}
BENCHMARK(BM_SettingsReadFile);

void BM_SettingsWriteFile(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Tivanel.ini").toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(settings::writeFile(path, someValues));
}
BENCHMARK(BM_SettingsWriteFile)->Unit(benchmark::kMicrosecond);

// About 100 KB of an ordinary page: headings, paragraphs with inline markup, a table, a list,
// a script and a style block.
std::string page100k() {
    std::string html = "<!DOCTYPE html><html><head><title>Time</title><style>td{padding:1px}"
                       "</style><script>var t = '<p>';</script></head><body>"
                       "<p>14/12/07, 10:00:00</p>";
    for (int i = 0; html.size() < 100 * 1024; ++i) {
        const std::string n = std::to_string(i);
        html += "<h2>Section " + n + "</h2><p>Some <b>bold</b> and <a href='#" + n +
                "'>linked</a> text,\n   spread   over lines.</p><table><tr><td>" + n +
                "</td><td>cell</td></tr><tr><td>x</td><td>y</td></tr></table><ul><li>one<li>two"
                "</ul><div hidden>gone</div><pre>  kept\n  as is</pre>";
    }
    return html + "</body></html>";
}

void BM_InnerText100KB(benchmark::State& state) {
    const std::string html = page100k();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::bodyInnerText(html));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(html.size()));
}
BENCHMARK(BM_InnerText100KB)->Unit(benchmark::kMillisecond);

} // namespace
