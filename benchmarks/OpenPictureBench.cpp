#include "app/ShellServices.h"
#include "support/PictureFiles.h"
#include "support/ResidentMemory.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <optional>

using namespace pixoranda;

// A 16000 × 16000 PNG (a picture of 976 MiB, under a MB of file) opened as the shell opens a
// picture, from the open call to the capture on the GUI thread. peak_mb: what the process holds
// at its peak beyond what it held before the open. gui_stall_ms: the longest the GUI thread went
// without turning its event loop (a 1 ms timer measures the gaps).
static void BM_OpenLargePicture16K(benchmark::State& state)
{
    static QTemporaryDir folder;
    static const QString path = folder.path() + QStringLiteral("/large.png");
    static const bool written = test::PictureFiles::writeLargePng(path, 16000);
    if (!written) {
        state.SkipWithError("the 16000 x 16000 PNG could not be written");
        return;
    }
    ShellServices services;
    double peak = 0, stall = 0;
    for (auto _ : state) {
        test::resetPeakResidentMemory();
        const double before = test::residentMegabytes();
        QEventLoop loop;
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        ticks.setInterval(1);
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        std::optional<Capture> opened;
        bool done = false;
        ticks.start();
        sinceTick.start();
        services.readImageFile(path, [&](std::optional<Capture> capture) {
            longestGap = std::max(longestGap, sinceTick.elapsed());
            opened = std::move(capture);
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
        ticks.stop();
        state.PauseTiming();
        if (!opened || opened->image.size() != QSize(16000, 16000)) {
            state.SkipWithError("the picture did not open");
            return;
        }
        peak = std::max(peak, test::peakResidentMegabytes() - before);
        stall = std::max(stall, double(longestGap));
        opened.reset();
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
    state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(BM_OpenLargePicture16K)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
