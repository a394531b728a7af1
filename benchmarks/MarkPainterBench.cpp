#include "render/MarkPainter.h"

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

Annotation arrow(Point from, Point to, bool curved = false)
{
    Annotation a = make(AnnotationKind::arrow, pointsBoundingRect({ from, to }));
    a.points = std::vector<Point> { from, to };
    if (curved)
        a.points->push_back({ (from.x + to.x) / 2, from.y - 0.1 });
    return a;
}

// The twenty marks of a richly marked-up shot: 5 arrows, 4 boxes, 2 circles, 2 highlights, 2 texts,
// 2 steps, a redaction, a spotlight and a magnifier.
std::vector<Annotation> richMarks()
{
    std::vector<Annotation> marks;
    marks.push_back(arrow({ 0.1, 0.1 }, { 0.3, 0.25 }));
    marks.push_back(arrow({ 0.5, 0.1 }, { 0.4, 0.3 }));
    marks.push_back(arrow({ 0.7, 0.8 }, { 0.6, 0.6 }, true));
    marks.push_back(arrow({ 0.9, 0.5 }, { 0.75, 0.45 }));
    marks.push_back(arrow({ 0.2, 0.9 }, { 0.35, 0.7 }, true));
    for (int i = 0; i < 4; ++i)
        marks.push_back(make(AnnotationKind::box, { 0.05 + 0.22 * i, 0.35, 0.15, 0.1 }, AnnotationColor::blue));
    marks.push_back(make(AnnotationKind::circle, { 0.6, 0.15, 0.1, 0.12 }));
    marks.push_back(make(AnnotationKind::circle, { 0.15, 0.55, 0.12, 0.08 }, AnnotationColor::green));
    marks.push_back(make(AnnotationKind::highlight, { 0.3, 0.5, 0.25, 0.04 }, AnnotationColor::yellow));
    marks.push_back(make(AnnotationKind::highlight, { 0.3, 0.56, 0.2, 0.04 }, AnnotationColor::yellow));
    Annotation first = make(AnnotationKind::text, { 0.62, 0.3, 0, 0 });
    first.text = QStringLiteral("Click here to continue");
    Annotation second = make(AnnotationKind::text, { 0.05, 0.75, 0, 0 });
    second.text = QStringLiteral("This panel shows the\nlatest results");
    second.wrapWidth = 220;
    marks.push_back(first);
    marks.push_back(second);
    for (int i = 0; i < 2; ++i) {
        Annotation step = make(AnnotationKind::step, { 0.45 + 0.1 * i, 0.42, 0, 0 });
        step.number = i + 1;
        marks.push_back(step);
    }
    marks.push_back(make(AnnotationKind::redact, { 0.7, 0.05, 0.2, 0.06 }));
    marks.push_back(make(AnnotationKind::spotlight, { 0.3, 0.45, 0.3, 0.2 }));
    Annotation lens = make(AnnotationKind::magnifier, { 0.78, 0.62, 0.15, 0.25 });
    lens.source = Rect { 0.5, 0.7, 0.05, 0.08 };
    lens.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    marks.push_back(lens);
    return marks;
}

}

// The marks of a rich recipe painted onto a 5K shot at scale 2, as the flattening step does.
static void BM_DrawMarks5K(benchmark::State& state)
{
    const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shot.isNull()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const std::vector<Annotation> marks = richMarks();
    QImage canvas = shot.copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(canvas.bits(), shot.constBits(), size_t(shot.sizeInBytes()));
        state.ResumeTiming();
        QPainter painter(&canvas);
        AnnotationRenderer::draw(marks, shot, painter, std::nullopt, std::nullopt, 2);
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
