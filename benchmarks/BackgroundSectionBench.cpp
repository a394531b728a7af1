#include "EditorBenchDesktop.h"
#include "controls/Popover.h"
#include "editorwindow/CanvasStack.h"
#include "editorwindow/EditorView.h"
#include "editorwindow/ScreenshotCanvas.h"
#include "inspector/BackgroundSection.h"
#include "inspector/DeviceChip.h"
#include "inspector/DeviceFrameSection.h"
#include "inspector/InspectorView.h"
#include "inspector/SwatchCell.h"
#include "inspector/SwatchGrid.h"
#include "inspector/SwatchImage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <memory>

using namespace pixoranda;
using namespace pixoranda::bench;

namespace {

// An editor window's view on a capture, with its inspector's section of that id.
template <typename Section> struct EditorWithSection {
    EditorWithSection(Capture capture, const QString& id)
        : model(std::move(capture), FrameStyle {}, desktop.platform())
        , view(model)
    {
        view.resize(1440, 900);
        view.show();
        settleLayouts();
        if (auto* inspector = qobject_cast<InspectorView*>(view.inspector()))
            section = dynamic_cast<Section*>(inspector->section(id));
    }
    BenchDesktop desktop;
    EditorModel model;
    EditorView view;
    Section* section = nullptr;
};

// The 5K fixture's middle cut to 4:3, as a tablet screenshot would be.
Capture capture4By3()
{
    Capture capture = capture5K();
    const QImage& full = capture.image;
    const int width = full.height() * 4 / 3;
    capture.image = full.copy((full.width() - width) / 2, 0, width, full.height());
    capture.rect = Rect(0, 0, width / 2.0, full.height() / 2.0);
    capture.kind = Capture::Kind::area;
    capture.windowFrame.reset();
    capture.windowCornerRadius.reset();
    return capture;
}

// Runs the events until the canvas's timers for the first frame have fired: a large shot's first
// bitmap is resampled and made exact a moment later, which is no part of a later click.
void settleCanvas()
{
    settleLayouts();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ScreenshotCanvas::settleMs + 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settleLayouts();
}

}

// "More backgrounds" for the gradients opened and painted: every preset and the custom swatch.
// Argument 0: the swatch cache emptied before each opening; 1: the cache warm.
static void BM_BackgroundPopoverOpen(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    BenchDesktop desktop;
    EditorModel model(capture5K(), FrameStyle {}, desktop.platform());
    QWidget window;
    auto* inspector = new InspectorView(model, &window);
    window.resize(InspectorView::width, 1200);
    window.show();
    settleLayouts();
    auto* section = dynamic_cast<BackgroundSection*>(inspector->section(QStringLiteral("Background")));
    if (!section) {
        state.SkipWithError("no Background section");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!warm)
            SwatchCache::shared().clear();
        state.ResumeTiming();
        section->showAllBackgrounds();
        section->popover()->repaint();
        state.PauseTiming();
        section->popover()->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackgroundPopoverOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// A gradient swatch clicked in the inline grid of a 5K editor, until the canvas has painted its
// next frame. Two swatches take turns, so every click changes the backdrop.
static void BM_SwatchClickToFrame(benchmark::State& state)
{
    EditorWithSection<BackgroundSection> editor(capture5K(), QStringLiteral("Background"));
    if (!editor.section) {
        state.SkipWithError("no Background section");
        return;
    }
    PaintCounter canvas(*editor.view.canvasStack());
    int index = 1;
    for (auto _ : state) {
        SwatchCell* cell = editor.section->swatches()->cell(index);
        if (!cell) {
            state.SkipWithError("no such swatch");
            return;
        }
        const int before = canvas.paints;
        cell->click();
        canvas.waitBeyond(before);
        index = index == 1 ? 2 : 1;
    }
}
BENCHMARK(BM_SwatchClickToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The iPad chip clicked for a 4:3 shot framed as a MacBook, until the canvas has painted its next
// frame; the MacBook is chosen again between the measured clicks.
static void BM_DeviceChipToFrame(benchmark::State& state)
{
    EditorWithSection<DeviceFrameSection> editor(capture4By3(), QStringLiteral("Device Frame"));
    if (!editor.section) {
        state.SkipWithError("no Device Frame section");
        return;
    }
    editor.model.setDeviceOn(true);
    settleLayouts();
    PaintCounter canvas(*editor.view.canvasStack());
    for (auto _ : state) {
        int before = canvas.paints;
        editor.section->chip(DeviceFrame::Kind::tablet)->click();
        canvas.waitBeyond(before);
        state.PauseTiming();
        if (editor.model.deviceKind() != DeviceFrame::Kind::tablet) {
            state.SkipWithError("the iPad frame was refused");
            return;
        }
        before = canvas.paints;
        editor.section->chip(DeviceFrame::Kind::laptop)->click();
        canvas.waitBeyond(before);
        settleLayouts();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeviceChipToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same click as a user's first choice of a device meets it: each measured click is made in an
// editor that has shown only the MacBook, so nothing of the iPad is drawn yet.
static void BM_DeviceChipToFrameCold(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<EditorWithSection<DeviceFrameSection>>(capture4By3(), QStringLiteral("Device Frame"));
        if (!editor->section) {
            state.SkipWithError("no Device Frame section");
            return;
        }
        editor->model.setDeviceOn(true);
        settleCanvas();
        if (editor->model.deviceKind() != DeviceFrame::Kind::laptop) {
            state.SkipWithError("the shot was not framed as a MacBook first");
            return;
        }
        PaintCounter canvas(*editor->view.canvasStack());
        const int before = canvas.paints;
        state.ResumeTiming();
        editor->section->chip(DeviceFrame::Kind::tablet)->click();
        canvas.waitBeyond(before);
        state.PauseTiming();
        if (editor->model.deviceKind() != DeviceFrame::Kind::tablet) {
            state.SkipWithError("the iPad frame was refused");
            return;
        }
        editor.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeviceChipToFrameCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
