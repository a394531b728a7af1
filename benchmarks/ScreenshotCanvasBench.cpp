// The screenshot canvas on the 5K fixture with 100 marks at fit zoom in a 1440 × 900 window: a
// drag step with the canvas's repaint, a live-resize step, and opening an editor to its first
// painted frame.
#include "BenchDocuments.h"
#include "EditorBenchDesktop.h"
#include "editorwindow/EditorView.h"
#include "editorwindow/EditorWindowController.h"
#include "editorwindow/ScreenshotCanvas.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::bench;

namespace {

using K = AnnotationKind;

// The canvas column of a 1440 × 900 window with the inspector shown.
constexpr QSize canvasSize(1440 - 264 - 1, 900 - 56);

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// One pointer step of a dragged box, and the canvas painting what the step asked it to repaint
// into a window-sized bitmap at the ratio.
void canvasDrag(benchmark::State& state, double ratio, bool tilted)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    const Annotation box = markAt(K::box, Rect(0.45, 0.7, 0.08, 0.05), AnnotationColor::blue);
    model.commitAnnotations(hundredMarks(box));
    if (tilted) {
        Mockup3D mockup = model.mockup();
        mockup.on = true;
        model.setMockup(mockup);
    }
    model.setSelectedID(box.id);
    ScreenshotCanvas canvas(model);
    canvas.resize(canvasSize);
    QImage frame(canvasSize * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    canvas.render(&frame);
    if (!model.beginDrag(MarkSpace::shot, box.frame.center())) {
        state.SkipWithError("the press missed the box");
        return;
    }
    settle();
    canvas.render(&frame);
    std::int64_t i = 0;
    qint64 pixels = 0;
    for (auto _ : state) {
        model.continueDrag({ (i++ % 2 ? 1.0 : 2.0) * 8 / 2560, 0 });
        const QRegion area = canvas.takeRequestedRepaint();
        pixels += qint64(area.boundingRect().width()) * area.boundingRect().height();
        canvas.render(&frame, QPoint(), area);
    }
    model.endDrag();
    state.counters["repaint_points"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}

}

static void BM_CanvasRepaintDrag5K(benchmark::State& state) { canvasDrag(state, 1, false); }
BENCHMARK(BM_CanvasRepaintDrag5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CanvasRepaintDrag5KRatio2(benchmark::State& state) { canvasDrag(state, 2, false); }
BENCHMARK(BM_CanvasRepaintDrag5KRatio2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_CanvasRepaintDrag5KTilted(benchmark::State& state) { canvasDrag(state, 1, true); }
BENCHMARK(BM_CanvasRepaintDrag5KTilted)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a live resize, 8 points wider or narrower: the window laid out again and painted whole.
static void BM_EditorResizeFrame5K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    model.commitAnnotations(hundredMarks(markAt(K::box, Rect(0.45, 0.7, 0.08, 0.05))));
    EditorView view(model);
    view.resize(1440, 900);
    view.show();
    settle();
    bool wider = true;
    for (auto _ : state) {
        view.resize(wider ? 1448 : 1440, 900);
        wider = !wider;
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view.repaint();
    }
}
BENCHMARK(BM_EditorResizeFrame5K)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// A new editor window for the capture, until its canvas has painted its first frame.
void editorOpen(benchmark::State& state, const Capture& capture)
{
    BenchDesktop desktop;
    for (auto _ : state) {
        auto controller = std::make_unique<EditorWindowController>(capture, desktop.platform());
        PaintCounter painted(*controller->view()->canvas());
        controller->showWindow();
        while (painted.paints == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.PauseTiming();
        controller->window()->close();
        controller.reset();
        settle();
        state.ResumeTiming();
    }
}

}

static void BM_EditorOpen2560(benchmark::State& state) { editorOpen(state, display2560()); }
BENCHMARK(BM_EditorOpen2560)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

static void BM_EditorOpen5K(benchmark::State& state) { editorOpen(state, capture5K()); }
BENCHMARK(BM_EditorOpen5K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
