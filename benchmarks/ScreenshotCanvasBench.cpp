// The screenshot canvas on the 5K fixture with 100 marks at fit zoom in a 1440 × 900 window: a
// drag step with the canvas's repaint, a live-resize step, opening an editor to its first painted
// frame; pointer moves through the canvas's own handlers, and drops of large pictures.
#include "BenchDocuments.h"
#include "EditorBenchDesktop.h"
#include "editorwindow/EditorView.h"
#include "editorwindow/EditorWindowController.h"
#include "editorwindow/ScreenshotCanvas.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using namespace pixoranda::bench;

namespace {

using K = AnnotationKind;

// The canvas column of a 1440 × 900 window with the inspector shown.
constexpr QSize canvasSize(1440 - 264 - 1, 900 - 56);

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
    settleLayouts();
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
    PaintCounter painted(*view.canvas());
    view.show();
    // A window manager shows the window in its own time. Steps timed before it is shown would
    // paint nothing, and thousands of them would leave the manager a backlog of resizes that
    // holds back every window shown after them.
    if (!painted.waitBeyond(0, std::chrono::seconds(10))) {
        state.SkipWithError("the window was not shown");
        return;
    }
    settleLayouts();
    const int before = painted.paints;
    bool wider = true;
    for (auto _ : state) {
        view.resize(wider ? 1448 : 1440, 900);
        wider = !wider;
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view.repaint();
    }
    if (painted.paints - before < state.iterations())
        state.SkipWithError("a step painted nothing");
}
BENCHMARK(BM_EditorResizeFrame5K)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// A new editor window for the capture, until its canvas has painted its first frame.
void editorOpen(benchmark::State& state, const Capture& capture)
{
    BenchDesktop desktop;
    EditorWindowController::prepareResources(); // as the application does once it has started
    for (auto _ : state) {
        auto controller = std::make_unique<EditorWindowController>(capture, desktop.platform());
        PaintCounter painted(*controller->view()->canvas());
        controller->showWindow();
        while (painted.paints == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.PauseTiming();
        controller->window()->close();
        controller.reset();
        settleLayouts();
        finishClosedWindows();
        state.ResumeTiming();
    }
}

}

static void BM_EditorOpen2560(benchmark::State& state) { editorOpen(state, display2560()); }
BENCHMARK(BM_EditorOpen2560)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

static void BM_EditorOpen5K(benchmark::State& state) { editorOpen(state, capture5K()); }
BENCHMARK(BM_EditorOpen5K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

namespace {

void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
    QCoreApplication::sendEvent(&widget, &event);
}

}

// A mouse move of a box drag on the 5K fixture (100 marks, fit zoom) to the end of its repaint.
static void BM_PointerDragStep5K(benchmark::State& state)
{
    BenchDesktop desktop;
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    const Annotation box = markAt(K::box, Rect(0.45, 0.7, 0.08, 0.05), AnnotationColor::blue);
    model.commitAnnotations(hundredMarks(box));
    model.setSelectedID(box.id);
    ScreenshotCanvas canvas(model);
    canvas.resize(canvasSize);
    QImage frame(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.render(&frame);
    const Point edge = viewPoint(canvas.placement().fullImageRect, { box.frame.minX(), box.frame.midY() });
    const QPointF press(edge.x, edge.y);
    sendMouse(canvas, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseMove, press + QPointF(10, 0), Qt::LeftButton);
    if (canvas.dragMode() != ScreenshotCanvas::DragMode::moving) {
        state.SkipWithError("the press missed the box");
        return;
    }
    settleLayouts();
    canvas.render(&frame);
    canvas.takeRequestedRepaint();
    std::int64_t i = 0;
    for (auto _ : state) {
        sendMouse(canvas, QEvent::MouseMove, press + QPointF(i++ % 2 ? 10 : 18, 0), Qt::LeftButton);
        canvas.render(&frame, QPoint(), canvas.takeRequestedRepaint());
    }
    sendMouse(canvas, QEvent::MouseButtonRelease, press + QPointF(10, 0), Qt::NoButton);
}
BENCHMARK(BM_PointerDragStep5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// A mouse move onto another element of the 8000 on a 2560 × 1600 shot with 200 marks and the box
// tool: the hover found and both highlight boxes repainted.
static void BM_CanvasHoverHighlight(benchmark::State& state)
{
    BenchDesktop desktop;
    Capture capture = display2560();
    capture.elements = fullSnapshot();
    EditorModel model(capture, std::nullopt, desktop.platform());
    model.commitAnnotations(busyDocument());
    model.setTool(K::box);
    ScreenshotCanvas canvas(model);
    canvas.resize(canvasSize);
    QImage frame(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.render(&frame);
    std::vector<QPointF> path;
    for (int i = 0; i < 256; ++i) {
        const Point at = viewPoint(canvas.placement().fullImageRect, { 0.02 + (i % 16) * 0.06, 0.02 + (i / 16) * 0.06 });
        path.emplace_back(at.x, at.y);
    }
    size_t step = 0;
    int changes = 0;
    for (auto _ : state) {
        const std::optional<UIElementSnapshot> before = model.hovered();
        sendMouse(canvas, QEvent::MouseMove, path[step++ % path.size()], Qt::NoButton);
        changes += model.hovered() != before;
        // A move that changes nothing repaints nothing (render() takes an empty region for the whole view).
        if (const QRegion area = canvas.takeRequestedRepaint(); !area.isEmpty())
            canvas.render(&frame, area.boundingRect().topLeft(), area);
    }
    state.counters["element_changes"] = benchmark::Counter(changes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CanvasHoverHighlight)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// Drops `count` 6000 × 3000 PNG files onto the shot until their layers are added.
void dropFiles(benchmark::State& state, int count)
{
    BenchDesktop desktop;
    const QTemporaryDir folder;
    QImage picture(6000, 3000, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QPainter(&picture).fillRect(1000, 500, 3000, 1500, QColor(230, 200, 40));
    QList<QUrl> files;
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("drop-%1.png").arg(i));
        picture.save(path, "PNG", 50);
        files.append(QUrl::fromLocalFile(path));
    }
    EditorModel model(capture5K(), std::nullopt, desktop.platform());
    ScreenshotCanvas canvas(model);
    canvas.resize(canvasSize);
    const Point centre = canvas.placement().contentRect.center();
    for (auto _ : state) {
        state.PauseTiming();
        model.commitAnnotations({});
        QMimeData data;
        data.setUrls(files);
        state.ResumeTiming();
        QDragEnterEvent enter(QPoint(int(centre.x), int(centre.y)), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&canvas, &enter);
        QDropEvent drop(QPointF(centre.x, centre.y), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&canvas, &drop);
        while (model.imageMarkCount() < count)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

}

static void BM_DropOneFile(benchmark::State& state) { dropFiles(state, 1); }
BENCHMARK(BM_DropOneFile)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DropThreeFiles(benchmark::State& state) { dropFiles(state, 3); }
BENCHMARK(BM_DropThreeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
