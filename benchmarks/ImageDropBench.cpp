// Pictures becoming image layers while the GUI thread goes on: a hundred photos dropped onto the
// canvas at once, and a 50-megapixel picture chosen with "Add Image". Both draw their layers from
// the process's own picture store, as the application does, kept in a cache folder of the run's
// own. longest_stall_ms: the longest the GUI thread went without turning its event loop, measured
// by a 1 ms timer (support/GuiStallProbe.h), with the part of it the thread waited for a CPU.
// peak_mb: what the process holds at its peak beyond what it held before the drop.
#include "EditorBenchDesktop.h"
#include "editorwindow/ScreenshotCanvas.h"
#include "render/ImageLayerStore.h"
#include "support/GuiStallProbe.h"
#include "support/PictureFiles.h"
#include "support/ResidentMemory.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <functional>

using namespace pixoranda;
using namespace pixoranda::bench;

namespace {

constexpr QSize canvasSize(1440 - 264 - 1, 900 - 56);

// The run's own folder for the pictures, and its cache folder, set before the shared picture store
// is first made (when another benchmark made it first, the store keeps its folder).
QString benchFolder()
{
    static QTemporaryDir folder;
    static const bool set = qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
    (void)set;
    return folder.path();
}

// The desktop of the benchmarks with the shared picture store, which the mark painter draws from.
EditorPlatform drawingPlatform(BenchDesktop& desktop)
{
    benchFolder();
    return { desktop.preferences(), ImageLayerStore::shared(), desktop.clock(), desktop.pasteboard(), desktop.dialogs(),
        desktop.marks() };
}

// An editor on the 5K capture with its canvas shown, the picture files of earlier runs written.
// Its first frame and the exact bitmaps it makes once it rests are the window's opening, not what
// the pictures cost: both are painted before a measurement starts.
struct ShownEditor {
    BenchDesktop desktop;
    EditorModel model { capture5K(), std::nullopt, drawingPlatform(desktop) };
    ScreenshotCanvas canvas { model };

    ShownEditor()
    {
        PaintCounter paints(canvas);
        canvas.resize(canvasSize);
        canvas.show();
        settleLayouts();
        paints.waitBeyond(0, std::chrono::seconds(5));
        paints.waitBeyond(1, std::chrono::milliseconds(ScreenshotCanvas::settleMs + 1000));
        ImageLayerStore::shared().finishWrites();
    }
};

// Turns the event loop until `done` holds or `seconds` pass; false on the time-out.
bool runUntil(const std::function<bool()>& done, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the loop a little longer, so the canvas's refresh and repaint after the last layer count.
void settleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The GUI thread's longest stall of the runs, with the part of it spent waiting for a CPU.
struct Stall {
    double longestMs = 0;
    double waitingMs = 0;

    // Runs `start`, then the loop until `done` (false on the time-out), with the probe on.
    bool measure(const std::function<void()>& start, const std::function<bool()>& done, int seconds)
    {
        const test::GuiStallProbe probe;
        start();
        if (!runUntil(done, seconds))
            return false;
        settleFor(100);
        if (double(probe.longestMs()) > longestMs) {
            longestMs = double(probe.longestMs());
            waitingMs = probe.longestWaitingMs();
        }
        return true;
    }
    void report(benchmark::State& state) const
    {
        state.counters["longest_stall_ms"] = longestMs;
        state.counters["of_it_waiting_for_a_cpu_ms"] = waitingMs;
    }
};

// A hundred 6000 × 4000 photos (24 megapixels, as a camera takes them), each a file of its own.
const QList<QUrl>& hundredPhotos()
{
    static const QList<QUrl> files = [] {
        QList<QUrl> urls;
        const QString first = benchFolder() + QStringLiteral("/photo 0.jpg");
        if (!test::PictureFiles::quadrants(6000, 4000).save(first, "JPEG", 90))
            return urls;
        for (int i = 0; i < 100; ++i) {
            const QString path = benchFolder() + QStringLiteral("/photo %1.jpg").arg(i);
            if (i > 0 && !QFile::copy(first, path))
                return QList<QUrl>();
            urls.push_back(QUrl::fromLocalFile(path));
        }
        return urls;
    }();
    return files;
}

}

// From the drop to the twentieth layer and the beep for the eighty that find no room.
static void BM_DropHundredPictures(benchmark::State& state)
{
    const QList<QUrl>& photos = hundredPhotos();
    if (photos.size() != 100) {
        state.SkipWithError("the photos could not be written");
        return;
    }
    double peak = 0;
    Stall stall;
    for (auto _ : state) {
        state.PauseTiming();
        ShownEditor editor;
        EditorModel& model = editor.model;
        ScreenshotCanvas& canvas = editor.canvas;
        QMimeData data;
        data.setUrls(photos);
        const Point centre = canvas.placement().contentRect.center();
        test::resetPeakResidentMemory();
        const double before = test::residentMegabytes();
        state.ResumeTiming();
        const auto drop = [&] {
            QDragEnterEvent enter(QPoint(int(centre.x), int(centre.y)), Qt::CopyAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&canvas, &enter);
            QDropEvent dropped(QPointF(centre.x, centre.y), Qt::CopyAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&canvas, &dropped);
        };
        const auto refused = [&] {
            return model.imageMarkCount() == EditorModel::imageLayerLimit && editor.desktop.dialogs().beeps > 0;
        };
        if (!stall.measure(drop, refused, 300)) {
            state.SkipWithError("the twenty layers did not arrive");
            return;
        }
        state.PauseTiming();
        ImageLayerStore::shared().finishWrites();
        peak = std::max(peak, test::peakResidentMegabytes() - before);
        state.counters["beeps"] = editor.desktop.dialogs().beeps;
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
    stall.report(state);
}
BENCHMARK(BM_DropHundredPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// From "Add Image" with a 7072 × 7072 PNG (50 megapixels) chosen to its layer on the canvas.
static void BM_AddImage50MPStall(benchmark::State& state)
{
    static const QString path = benchFolder() + QStringLiteral("/50 megapixels.png");
    static const bool written = test::PictureFiles::writeLargePng(path, 7072);
    if (!written) {
        state.SkipWithError("the 50-megapixel PNG could not be written");
        return;
    }
    Stall stall;
    for (auto _ : state) {
        state.PauseTiming();
        ShownEditor editor;
        EditorModel& model = editor.model;
        editor.desktop.dialogs().chosenFiles = { path };
        state.ResumeTiming();
        // Until the picture shows: its layer drawn for the marks there are.
        const auto shown = [&] {
            return model.imageMarkCount() == 1 && model.canvasLayersKey() && model.canvasLayersKey()->marks == model.canvasMarks();
        };
        if (!stall.measure([&] { model.addImage(); }, shown, 120)) {
            state.SkipWithError("the layer did not arrive");
            return;
        }
        state.PauseTiming();
        ImageLayerStore::shared().finishWrites();
        state.ResumeTiming();
    }
    stall.report(state);
}
BENCHMARK(BM_AddImage50MPStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
