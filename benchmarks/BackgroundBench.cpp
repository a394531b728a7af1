#include "render/Background.h"
#include "render/BackgroundAutoBalance.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace pixoranda;

// A 5K shot on a large-padded canvas: the size of the backdrop the renderer paints for the largest
// common display, once per edit.
static constexpr int canvasWidth = 5408;
static constexpr int canvasHeight = 3168;

// Allocating and clearing the canvas alone, the floor under every backdrop below.
static void BM_BackgroundCanvasOnly(benchmark::State& state)
{
    for (auto _ : state) {
        QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_BackgroundCanvasOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

static void runBackdrop(benchmark::State& state, FrameStyle::Kind kind)
{
    FrameStyle style;
    style.kind = kind;
    style.gradientIndex = style.imageIndex = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(backgroundImage(style, canvasWidth, canvasHeight));
}

static void BM_BackgroundGradientWithBlobs(benchmark::State& state) { runBackdrop(state, FrameStyle::Kind::gradient); }
BENCHMARK(BM_BackgroundGradientWithBlobs)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BackgroundWallpaper(benchmark::State& state) { runBackdrop(state, FrameStyle::Kind::image); }
BENCHMARK(BM_BackgroundWallpaper)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The user's own picture: decoded on the first call only, then drawn to cover the canvas.
static void BM_BackgroundCustomPicture(benchmark::State& state)
{
    FrameStyle style;
    style.kind = FrameStyle::Kind::image;
    style.imageIndex = FrameStyle::customIndex;
    style.customImagePath = QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png");
    backgroundImage(style, 1, 1); // the decoding, once
    for (auto _ : state)
        benchmark::DoNotOptimize(backgroundImage(style, canvasWidth, canvasHeight));
}
BENCHMARK(BM_BackgroundCustomPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Auto-balance runs on every crop change of a fit-to-window shot: a 5K window with 60-pixel and
// 140-pixel flat margins, so every row and column of the margins is compared.
static void BM_AutoBalancedRegion(benchmark::State& state)
{
    QImage shot(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    QImage framed(shot.width() + 200, shot.height() + 200, QImage::Format_ARGB32_Premultiplied);
    framed.fill(QColor(236, 236, 236));
    QPainter(&framed).drawImage(60, 60, shot);
    for (auto _ : state)
        benchmark::DoNotOptimize(autoBalancedRegion(framed, Rect(0, 0, 1, 1)));
}
BENCHMARK(BM_AutoBalancedRegion)->Unit(benchmark::kMillisecond)->UseRealTime();
