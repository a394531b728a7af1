#include "EditorBenchDesktop.h"
#include "controls/ValueSlider.h"
#include "editorwindow/CanvasStack.h"
#include "editorwindow/EditorView.h"
#include "inspector/InspectorView.h"
#include "inspector/PopOutBlock.h"
#include "inspector/SelectionSection.h"
#include "inspector/ShadowSection.h"
#include "platform/Preferences.h"
#include "support/FileEvents.h"

#include <QApplication>
#include <QPushButton>
#include <QPixmap>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::bench;

// The view shown at 1440 × 900 and settled, and its inspector's Shadow section (none without one).
static ShadowSection* shownShadowSection(EditorView& view)
{
    view.resize(1440, 900);
    view.show();
    settleLayouts();
    auto* inspector = qobject_cast<InspectorView*>(view.inspector());
    return inspector ? dynamic_cast<ShadowSection*>(inspector->section(QStringLiteral("Shadow"))) : nullptr;
}

// One step of the Shadow section's Amount slider on a 5K editor with the rich recipe's marks, until
// the canvas has painted its next frame.
static void BM_InspectorStyleEditToFrame(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    model.setAnnotations(test::richRecipe().annotations);
    EditorView view(model);
    ShadowSection* shadow = shownShadowSection(view);
    if (!shadow) {
        state.SkipWithError("no Shadow section");
        return;
    }
    PaintCounter canvas(*view.canvasStack());
    bool down = true;
    for (auto _ : state) {
        const int before = canvas.paints;
        shadow->amount()->triggerAction(down ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        down = !down;
        canvas.waitBeyond(before);
    }
}
BENCHMARK(BM_InspectorStyleEditToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// A drag of the Shadow section's Amount slider over 60 steps, each followed by a turn of the event
// loop as between two pointer moves, then the pause: `writes` counts the versions of the settings
// file that landed for one drag.
static void BM_SliderDragSettingsWrites(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(filledCapture(QSize(1600, 1000), QColor(200, 210, 220)), std::nullopt, desktop.platform());
    EditorView view(model);
    ShadowSection* shadow = shownShadowSection(view);
    if (!shadow) {
        state.SkipWithError("no Shadow section");
        return;
    }
    int writes = 0;
    int drags = 0;
    for (auto _ : state) {
        test::FileEvents files(desktop.preferences().filePath(), test::FileEvents::writes);
        for (int step = 1; step <= 60; ++step) {
            shadow->amount()->setValue(2000 + 100 * step);
            QCoreApplication::processEvents();
        }
        desktop.clock().advance(EditorModel::styleDefaultsSaveDelay);
        QCoreApplication::processEvents();
        writes += files.count();
        ++drags;
    }
    state.counters["writes"] = drags ? double(writes) / drags : 0;
}
BENCHMARK(BM_SliderDragSettingsWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A model change that alters no structure (a mockup angle): the values refreshed in place and the
// changed widgets painted.
static void BM_InspectorRefresh(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    Mockup3D mockup = model.mockup();
    mockup.on = true;
    model.setMockup(mockup);
    QWidget window;
    auto* inspector = new InspectorView(model, &window);
    window.resize(InspectorView::width, 1200);
    window.show();
    settleLayouts();
    double angle = 0;
    for (auto _ : state) {
        mockup.angleY = angle;
        angle = angle > 40 ? -40 : angle + 1;
        model.setMockup(mockup);
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(inspector);
}
BENCHMARK(BM_InspectorRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// The column built and fully painted for a fresh window.
static void BM_InspectorShow(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    for (auto _ : state) {
        InspectorView inspector(model);
        inspector.resize(InspectorView::width, 900);
        const QPixmap picture = inspector.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_InspectorShow)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

namespace {

// The rich recipe's marks with a glass magnifier and a pop-out added, and a picture layer placed
// by the model: the four kinds whose sections differ most.
struct SelectionMarks {
    QUuid box, lens, popOut, picture;
};

SelectionMarks addSelectionMarks(EditorModel& model)
{
    std::vector<Annotation> marks = test::richRecipe().annotations;
    SelectionMarks ids;
    ids.box = std::ranges::find(marks, AnnotationKind::box, &Annotation::kind)->id;
    Annotation lens = Annotation::make(AnnotationKind::magnifier, Rect(0.6, 0.55, 0.12, 0.2), AnnotationColor::sky);
    lens.loupe = LoupeStyle { LoupeStyle::Look::glass, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    Annotation popOut = Annotation::make(AnnotationKind::popOut, Rect(0.3, 0.6, 0.2, 0.12), AnnotationColor::red);
    popOut.popOut = PopOutStyle { .scale = 1.2 };
    ids.lens = lens.id;
    ids.popOut = popOut.id;
    marks.push_back(lens);
    marks.push_back(popOut);
    model.setAnnotations(std::move(marks));
    QImage picture(800, 500, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 120, 200));
    ids.picture = model.addImageLayer(picture)->id;
    return ids;
}

}

// Selecting a box, a glass magnifier, a pop-out and a picture layer in turn on a 5K editor of the
// rich recipe: the Selection section made for each and painted down to its delete button.
static void BM_SelectionSectionBuild(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    const SelectionMarks marks = addSelectionMarks(model);
    QWidget window;
    auto* inspector = new InspectorView(model, &window);
    window.resize(InspectorView::width, 1200);
    inspector->resize(InspectorView::width, 1200);
    window.show();
    settleLayouts();
    const std::array order { marks.box, marks.lens, marks.popOut, marks.picture };
    std::size_t next = 0;
    for (auto _ : state) {
        model.setSelectedID(order[next++ % order.size()]);
        auto* section = dynamic_cast<SelectionSection*>(inspector->section(QStringLiteral("Selection")));
        if (!section) {
            state.SkipWithError("no Selection section");
            return;
        }
        PaintCounter(*section->deleteButton()).waitBeyond(0);
    }
}
BENCHMARK(BM_SelectionSectionBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a selected pop-out's Size slider on a 5K editor with the rich recipe's marks and the
// pop-out, until the canvas has painted its next frame. The shot is drawn again in part: only
// around the pop-out's old and new plates.
static void BM_PopOutSizeToFrame(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    std::vector<Annotation> marks = test::richRecipe().annotations;
    Annotation popOut = Annotation::make(AnnotationKind::popOut, Rect(0.3, 0.6, 0.2, 0.12), AnnotationColor::red);
    popOut.popOut = PopOutStyle { .scale = 1.2 };
    marks.push_back(popOut);
    model.setAnnotations(std::move(marks));
    model.setSelectedID(popOut.id);
    EditorView view(model);
    view.resize(1440, 900);
    view.show();
    settleLayouts();
    auto* inspector = qobject_cast<InspectorView*>(view.inspector());
    auto* section = inspector ? dynamic_cast<SelectionSection*>(inspector->section(QStringLiteral("Selection"))) : nullptr;
    if (!section || !section->popOut()) {
        state.SkipWithError("no pop-out block");
        return;
    }
    PaintCounter canvas(*view.canvasStack());
    bool down = true;
    for (auto _ : state) {
        const int before = canvas.paints;
        section->popOut()->size()->triggerAction(down ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        down = !down;
        canvas.waitBeyond(before);
    }
    state.counters["partial"] = model.shotRenderCache().partialRenders();
    state.counters["whole"] = model.shotRenderCache().fullRenders();
}
BENCHMARK(BM_PopOutSizeToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
