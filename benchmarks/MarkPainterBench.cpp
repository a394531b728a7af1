#include "render/MarkPainter.h"
#include "support/RichRecipe.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>

using namespace pixoranda;

namespace {

Annotation make(AnnotationKind kind, Rect frame, AnnotationColor colour = AnnotationColor::red)
{
    return Annotation::make(kind, frame, colour);
}

}

// The marks of a rich recipe painted onto a 5K shot at scale 2, as the flattening step does.
static void BM_DrawMarks5K(benchmark::State& state)
{
    const QImage& shot = test::richShot();
    if (shot.isNull()) {
        state.SkipWithError("fixture missing");
        return;
    }
    // All twenty, the two meant for the canvas around the shot included.
    const std::vector<Annotation> marks = test::richRecipe().annotations;
    QImage canvas = shot.copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(canvas.bits(), shot.constBits(), size_t(shot.sizeInBytes()));
        state.ResumeTiming();
        QPainter painter(&canvas);
        AnnotationRenderer::draw(marks, shot, painter, std::nullopt, std::nullopt, test::richScale);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_DrawMarks5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// One large pop-out with its shadow and the dimming of the rest: the costliest single mark.
static void BM_DrawPopOut5K(benchmark::State& state)
{
    QImage shot(5120, 2880, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 140, 200));
    const std::vector<Annotation> marks { make(AnnotationKind::popOut, { 0.3, 0.45, 0.3, 0.2 }) };
    QImage canvas = shot.copy();
    for (auto _ : state) {
        QPainter painter(&canvas);
        AnnotationRenderer::draw(marks, shot, painter, std::nullopt, std::nullopt, 2);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_DrawPopOut5K)->Unit(benchmark::kMillisecond)->UseRealTime();
