#include "EditorBenchDesktop.h"
#include "controls/ValueSlider.h"
#include "editorwindow/CanvasStack.h"
#include "editorwindow/EditorView.h"
#include "inspector/InspectorView.h"
#include "inspector/ShadowSection.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::bench;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

}

// One step of the Shadow section's Amount slider on a 5K editor with the rich recipe's marks, until
// the canvas has painted its next frame.
static void BM_InspectorStyleEditToFrame(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    model.setAnnotations(test::richRecipe().annotations);
    EditorView view(model);
    view.resize(1440, 900);
    view.show();
    settle();
    auto* inspector = qobject_cast<InspectorView*>(view.inspector());
    auto* shadow = inspector ? dynamic_cast<ShadowSection*>(inspector->section(QStringLiteral("Shadow"))) : nullptr;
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
        while (canvas.paints == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}
BENCHMARK(BM_InspectorStyleEditToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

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
    settle();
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
