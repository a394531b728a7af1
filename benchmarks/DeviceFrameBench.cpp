#include "model/DeviceFrame.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <random>

using namespace pixoranda;

namespace {

// A phone capture: a light status area, busy content with photos and text-like noise, a tab bar.
QImage phoneCapture()
{
    QImage shot(1290, 2796, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(246, 246, 248));
    QPainter painter(&shot);
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i)
        painter.fillRect(int(random() % 1290), 160 + int(random() % 2400), 2 + int(random() % 90), 2 + int(random() % 40),
            QColor(int(random() % 256), int(random() % 256), int(random() % 256)));
    painter.fillRect(0, 2560, 1290, 236, QColor(250, 250, 250));
    return shot;
}

}

// Runs on every edit of a device-framed shot: the status-bar fill is sampled again for the crop.
static void BM_StatusBarSampling(benchmark::State& state)
{
    const QImage shot = phoneCapture();
    for (auto _ : state) {
        const DeviceFrame::StatusBarFill fill = DeviceFrame::StatusBarFill::sampled(shot, Rect(0, 0.02, 1, 0.96));
        benchmark::DoNotOptimize(fill);
    }
}
BENCHMARK(BM_StatusBarSampling)->Unit(benchmark::kMicrosecond);

// The renderer frames every exported and copied image of a device-framed shot.
static void BM_DeviceFrameRender(benchmark::State& state)
{
    const QImage shot(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    DeviceFrame laptop;
    laptop.kind = DeviceFrame::Kind::laptop;
    laptop.notch = true;
    const QImage picture = shot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        benchmark::DoNotOptimize(laptop.render(picture));
}
BENCHMARK(BM_DeviceFrameRender)->Unit(benchmark::kMillisecond);
