#include "render/GlassLensCache.h"
#include "render/GlassWarp.h"
#include "render/MagnifierLens.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;

// A glass lens of 600 × 600 pixels dragged over a 5K shot at scale 2: per frame, the spot scaled
// into the padded buffer, the warp applied and the lens composited. Its table and parts are cached
// after the first frame, as they are while a lens is dragged.
static void BM_GlassLensFrame(benchmark::State& state)
{
    const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage canvas = shot.copy();
    Annotation mark = Annotation::make(AnnotationKind::magnifier, { 0.3, 0.3, 600.0 / 5120, 600.0 / 2880 },
        AnnotationColor::blue);
    mark.loupe = LoupeStyle { LoupeStyle::Look::glass, LoupeStyle::Shape::circle, LoupeStyle::Placement::inPlace };
    QPainter painter(&canvas);
    int frame = 0;
    for (auto _ : state) {
        // A drag moves the spot by a fraction of a pixel or more each frame.
        const double x = 0.3 + (frame++ % 50) * 0.37 / 5120;
        mark.source = Rect { x, 0.3, 300.0 / 5120, 300.0 / 2880 };
        drawMagnifier(mark, shot, painter, 5120, 2880, 2);
    }
}
BENCHMARK(BM_GlassLensFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the refraction table of a 600 × 600 lens, once per size while a lens is resized.
static void BM_GlassWarpBuild(benchmark::State& state)
{
    const auto shape = state.range(0) ? LoupeStyle::Shape::rounded : LoupeStyle::Shape::circle;
    for (auto _ : state)
        benchmark::DoNotOptimize(GlassWarp(600, 600, shape));
}
BENCHMARK(BM_GlassWarpBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
