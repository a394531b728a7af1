// Drags of marks on the 5K shot at density 2 with 100 marks: the press, the steps of the three
// kinds of drag and the release.
#include "EditorBenchDesktop.h"
#include "model/CentredRects.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

using bench::BenchDesktop;
using bench::capture5K;
using bench::hundredMarks;
using bench::markAt;
using K = AnnotationKind;

Annotation draggedBox() { return markAt(K::box, Rect(0.45, 0.92, 0.08, 0.05), AnnotationColor::blue); }

Annotation spotlight() { return markAt(K::spotlight, Rect(0.6, 0.9, 0.1, 0.07)); }

// A glass lens of 200 points over a spot of 100.
Annotation glassLens()
{
    const Size points { 2560, 1440 };
    const Point centre { 0.85, 0.8 };
    Annotation lens = markAt(K::magnifier, squareAround(centre, 200, points), AnnotationColor::white);
    lens.loupe = LoupeStyle {};
    lens.source = squareAround(centre, 100, points);
    return lens;
}

struct DragDocument {
    BenchDesktop desktop;
    EditorModel model { capture5K(), std::nullopt, desktop.platform() };
    Annotation dragged;

    explicit DragDocument(Annotation last)
        : dragged(std::move(last))
    {
        model.commitAnnotations(hundredMarks(dragged));
        model.setSelectedID(dragged.id);
        model.renderShot();
        model.previewPixelated(); // made once per window, at its first drag
    }
    bool press() { return model.beginDrag(MarkSpace::shot, dragged.frame.center()); }
};

// Steps of one pixel back and forth, so that every step changes the marks.
Size stepAt(std::int64_t i) { return { (i % 2 ? 1.0 : 2.0) / 2560, 0 }; }

}

// The press on a box after a press on another: the backdrop without it (drawn again where the two
// lie) and its sprite, from the preview source.
static void BM_BeginDrag5K(benchmark::State& state)
{
    DragDocument doc(draggedBox());
    const std::vector<Annotation> marks = doc.model.annotations();
    const Annotation other = *std::find_if(marks.rbegin() + 1, marks.rend(), [](const Annotation& m) { return m.kind == K::box; });
    std::int64_t i = 0;
    for (auto _ : state) {
        const Annotation& pressed = i++ % 2 ? other : doc.dragged;
        state.PauseTiming();
        doc.model.setSelectedID(pressed.id);
        state.ResumeTiming();
        if (!doc.model.beginDrag(MarkSpace::shot, pressed.frame.center()))
            state.SkipWithError("the press missed the box");
        state.PauseTiming();
        doc.model.endDrag();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BeginDrag5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first press of a window, which draws the whole backdrop.
static void BM_BeginFirstDrag5K(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<DragDocument>(draggedBox());
        state.ResumeTiming();
        if (!doc->press())
            state.SkipWithError("the press missed the box");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BeginFirstDrag5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of that box: the marks rebuilt from the press and the sprite moved, nothing rendered.
static void BM_DragStepSprite5K(benchmark::State& state)
{
    DragDocument doc(draggedBox());
    doc.press();
    std::int64_t i = 0;
    for (auto _ : state)
        doc.model.continueDrag(stepAt(i++));
    if (!doc.model.live().sprite())
        state.SkipWithError("the box was not dragged as a sprite");
}
BENCHMARK(BM_DragStepSprite5K)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One step of a spotlight and the deferred redraw of every dimming mark over the 2000-pixel backdrop.
static void BM_DragStepSpotlight5K(benchmark::State& state)
{
    DragDocument doc(spotlight());
    doc.press();
    std::int64_t i = 0;
    for (auto _ : state) {
        doc.model.continueDrag(stepAt(i++));
        QCoreApplication::processEvents();
    }
    if (!doc.model.live().rendered())
        state.SkipWithError("the spotlight was not redrawn");
}
BENCHMARK(BM_DragStepSpotlight5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a glass lens and the deferred redraw of its sprite.
static void BM_DragStepGlassLens5K(benchmark::State& state)
{
    DragDocument doc(glassLens());
    doc.press();
    std::int64_t i = 0;
    for (auto _ : state) {
        doc.model.continueDrag(stepAt(i++));
        QCoreApplication::processEvents();
    }
    if (doc.model.dragPart() != AnnotationHitTester::MagnifierPart::lens || !doc.model.live().sprite())
        state.SkipWithError("the lens was not dragged as a sprite");
}
BENCHMARK(BM_DragStepGlassLens5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The release of a moved box: the shot rendered again where the box went and came, one undo step
// and the clipboard's promise renewed.
static void BM_EndDrag5K(benchmark::State& state)
{
    DragDocument doc(draggedBox());
    std::int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc.press();
        doc.model.continueDrag({ (i++ % 2 ? -20.0 : 20.0) / 2560, 0 });
        state.ResumeTiming();
        doc.model.endDrag();
    }
    state.counters["partial"] = doc.model.shotRenderCache().partialRenders();
    state.counters["whole"] = doc.model.shotRenderCache().fullRenders();
}
BENCHMARK(BM_EndDrag5K)->Unit(benchmark::kMillisecond)->UseRealTime();

