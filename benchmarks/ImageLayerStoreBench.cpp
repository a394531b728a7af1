#include "render/ImageLayerStore.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pixoranda;

// Adding a large photo as a layer: capped to 4000 pixels, kept, and written as PNG on the
// caller's thread (the editor's main thread when the user drops it).
static void BM_ImageLayerStoreLargePicture(benchmark::State& state)
{
    QTemporaryDir folder;
    QImage photo(6000, 3000, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(40, 90, 160));
    QPainter painter(&photo);
    for (int i = 0; i < 200; ++i)
        painter.fillRect(i * 29 % 5800, i * 53 % 2900, 180, 90, QColor::fromHsv(i * 7 % 360, 160, 220));
    painter.end();
    ImageLayerStore store(folder.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.store(photo));
}
BENCHMARK(BM_ImageLayerStoreLargePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// A framed phone layer: drawn on the first call, then served from memory.
static void BM_ImageLayerFramedPhone(benchmark::State& state)
{
    QTemporaryDir folder;
    ImageLayerStore store(folder.path());
    QImage shot(1179, 2556, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(250, 250, 250));
    const QString id = store.store(shot);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.framedImage(shot, id, DeviceFrame::Kind::phone, DeviceFrame::StatusBarMode::on));
}
BENCHMARK(BM_ImageLayerFramedPhone)->Unit(benchmark::kMillisecond)->UseRealTime();
