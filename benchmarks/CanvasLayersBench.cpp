/*
 * Times canvasLayers on one fixed list of marks over a reduced picture. Loading, converting and
 * downscaling the shot and building the marks happen once before the loop, so an iteration holds
 * the layer call alone. The call gets the preview's own width, height and scale, which keeps the
 * marks in step with the reduced picture and not with the full shot.
 */
#include "render/AnnotationRenderer.h"
#include "render/CanvasLayers.h"

#include <QImage>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;

// The editor's live canvas after an edit: the 5K shot's 2000-pixel preview and a typical document's
// marks (a redaction, a lens and a spotlight under, two highlights, strokes, a badge and a text).
static void BM_CanvasLayers(benchmark::State& state)
{
    const QImage shot = QImage(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Downscaled preview = downscale(shot, 2000, 2);
    const auto make = [](AnnotationKind kind, const Rect& frame) {
        return Annotation::make(kind, frame, AnnotationColor::red);
    };
    Annotation lens = make(AnnotationKind::magnifier, { 0.6, 0.5, 0.15, 0.25 });
    lens.source = Rect { 0.3, 0.3, 0.05, 0.08 };
    lens.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    Annotation arrow = make(AnnotationKind::arrow, { 0.1, 0.6, 0.3, 0.2 });
    // The points run between two opposite corners of the frame: x from 0.1 to 0.1 + 0.3 = 0.4, y
    // from 0.6 + 0.2 = 0.8 up to 0.6. Change them together with the frame.
    arrow.points = std::vector<Point> { { 0.1, 0.8 }, { 0.4, 0.6 } };
    // The step and the text below give only an origin; their frames have no width or height.
    Annotation step = make(AnnotationKind::step, { 0.45, 0.2, 0, 0 });
    step.number = 1;
    Annotation text = make(AnnotationKind::text, { 0.05, 0.05, 0, 0 });
    text.text = QStringLiteral("Click here to start");
    const std::vector<Annotation> marks { make(AnnotationKind::redact, { 0.2, 0.1, 0.2, 0.05 }), lens,
        make(AnnotationKind::spotlight, { 0.5, 0.1, 0.2, 0.2 }), make(AnnotationKind::highlight, { 0.1, 0.3, 0.3, 0.03 }),
        make(AnnotationKind::highlight, { 0.1, 0.4, 0.3, 0.03 }), arrow, make(AnnotationKind::box, { 0.6, 0.1, 0.2, 0.1 }),
        step, text };
    for (auto _ : state)
        benchmark::DoNotOptimize(
            canvasLayers(marks, preview.image, preview.image.width(), preview.image.height(), preview.scale));
}
BENCHMARK(BM_CanvasLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
