#include "EditorBenchDesktop.h"
#include "editorwindow/EditorWindowController.h"
#include "export/ExportEncoder.h"
#include "platform/AtomicFile.h"
#include "render/AnnotationRenderer.h"
#include "render/ClipboardWriter.h"
#include "render/LiveClipboardProvider.h"
#include "support/RichRecipe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace pixoranda;

// The encoders and the renderer spread their work over worker threads, so the steps that use them
// report the CPU time of the whole process beside the real time the targets speak of.

// The first paste after an edit: the live promise renders the new state and encodes the PNG alone.
static void BM_LivePasteFirst5K(benchmark::State& state)
{
    const OutputRecipe recipe = test::richRecipe();
    LiveClipboardProvider provider(test::richShot(), recipe, test::richScale);
    provider.provideData(QStringLiteral("image/png")); // first-use costs (fonts, gradients) outside the loop
    for (auto _ : state) {
        provider.setRecipe(recipe);
        benchmark::DoNotOptimize(provider.provideData(QStringLiteral("image/png")));
    }
}
BENCHMARK(BM_LivePasteFirst5K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Every further paste of the same state.
static void BM_LivePasteRepeat5K(benchmark::State& state)
{
    LiveClipboardProvider provider(test::richShot(), test::richRecipe(), test::richScale);
    provider.provideData(QStringLiteral("image/png"));
    for (auto _ : state)
        benchmark::DoNotOptimize(provider.provideData(QStringLiteral("image/png")));
}
BENCHMARK(BM_LivePasteRepeat5K)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What an explicit and a final copy make off the GUI thread: the render, then PNG and TIFF.
static void BM_CopyPayload5K(benchmark::State& state)
{
    const OutputRecipe recipe = test::richRecipe();
    AnnotationRenderer::renderOutput(test::richShot(), recipe, test::richScale);
    for (auto _ : state) {
        const QImage output = AnnotationRenderer::renderOutput(test::richShot(), recipe, test::richScale);
        benchmark::DoNotOptimize(ClipboardWriter::payload(output, test::richScale));
    }
}
BENCHMARK(BM_CopyPayload5K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Save as PNG: the export's render and encoding, then the atomic write.
static void BM_SavePng5K(benchmark::State& state)
{
    const OutputRecipe recipe = test::richRecipe();
    const ExportOptions options;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Screenshot.png"));
    encodeExport(test::richShot(), recipe, options, test::richScale);
    for (auto _ : state) {
        const std::optional<QByteArray> data = encodeExport(test::richShot(), recipe, options, test::richScale);
        if (!data || !AtomicFile::write(path, *data)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
BENCHMARK(BM_SavePng5K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Each encoding alone, of the finished 5K picture (5472 × 3232 with its backdrop).
static void BM_ClipboardPng5K(benchmark::State& state)
{
    const QImage output = AnnotationRenderer::renderOutput(test::richShot(), test::richRecipe(), test::richScale);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardWriter::pngData(output, test::richScale));
}
BENCHMARK(BM_ClipboardPng5K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

static void BM_ClipboardTiff5K(benchmark::State& state)
{
    const QImage output = AnnotationRenderer::renderOutput(test::richShot(), test::richRecipe(), test::richScale);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardWriter::tiffData(output, test::richScale));
}
BENCHMARK(BM_ClipboardTiff5K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Ctrl+C held over a 5K shot in its editor window: the press, then 20 key repeats 33 ms apart as a
// keyboard sends them, until the picture is on the clipboard. renders: the copies rendered for it.
static void BM_HeldCopyShortcut5K(benchmark::State& state)
{
    bench::BenchDesktop desktop;
    EditorWindowController::prepareResources();
    EditorWindowController controller(bench::capture5K(), desktop.platform());
    controller.showWindow();
    QWindow* window = controller.window()->windowHandle();
    const QDeadlineTimer shown(10000);
    while (!window->isExposed() && !shown.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const auto keep = [](int milliseconds) {
        const QDeadlineTimer until(milliseconds);
        while (!until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    int renders = 0;
    for (auto _ : state) {
        const int rendersBefore = controller.model().copyRenders();
        const std::size_t writesBefore = desktop.pasteboard().writes().size();
        for (int key = 0; key <= 20; ++key) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), key > 0);
            QApplication::sendEvent(window, &press);
            keep(33);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
        QApplication::sendEvent(window, &release);
        const QDeadlineTimer copied(60000);
        while (desktop.pasteboard().writes().size() == writesBefore && !copied.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        bench::BenchDesktop::finishClosedWindows(); // renders still under way count too
        renders = std::max(renders, controller.model().copyRenders() - rendersBefore);
        state.ResumeTiming();
    }
    state.counters["renders"] = renders;
}
BENCHMARK(BM_HeldCopyShortcut5K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
