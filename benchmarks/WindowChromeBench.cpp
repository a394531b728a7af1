#include "model/WindowChrome.h"

#include <benchmark/benchmark.h>

using namespace pixoranda;

// A drawn title bar is added to every rendered image of a part-of-window capture.
static void BM_WindowChromeApply(benchmark::State& state)
{
    const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowChrome::apply(shot, QStringLiteral("Documents"), false, 2));
}
BENCHMARK(BM_WindowChromeApply)->Unit(benchmark::kMillisecond);

// The capture service measures the corner radius of every window capture.
static void BM_EstimateWindowCornerRadius(benchmark::State& state)
{
    const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimateWindowCornerRadius(shot));
        benchmark::DoNotOptimize(isDarkTopEdge(shot));
    }
}
BENCHMARK(BM_EstimateWindowCornerRadius)->Unit(benchmark::kMicrosecond);
