/*
 * Times the history panel through its real controller: opening it, filling it with thumbnails and
 * stepping through it. Each benchmark builds its own history in a temporary folder before the
 * timed loop, then calls the controller directly instead of pressing a key. Grabbing the panel
 * renders it within the call, so painting counts towards the measured time. Images arrive while
 * events are processed, so a benchmark that needs them has to pump the event loop until enough are
 * there.
 */
#include "history/ScreenshotHistoryController.h"
#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotHistoryPanel.h"
#include "platform/HotKeys.h"
#include "platform/SerialQueue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

constexpr Qt::KeyboardModifiers panelKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A history of 100 shots; with `fiveK`, 5K screenshots whose newest ten have their thumbnails made,
// as captures and watched screenshots get them.
struct History {
    // The library is filled and idle before the controller takes it over, so the import work stays
    // out of the timings.
    explicit History(bool fiveK)
    {
        qputenv("PIXORANDA_HOSTED_TEST", "1"); // the shared log must not write the user's log file
        ScreenshotHistoryLog::shared();
        qunsetenv("PIXORANDA_HOSTED_TEST");
        auto library = std::make_unique<ScreenshotLibrary>(home.path() + QStringLiteral("/History"), ScreenshotRetention::untilCleared,
            &QDateTime::currentDateTime, home.path() + QStringLiteral("/Thumbnails"));
        QFile fixture(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
        fixture.open(QIODevice::ReadOnly);
        const QByteArray shot = fixture.readAll();
        // Decoded once and shared by the newest ten imports; it stays null for small shots.
        const QImage decoded = fiveK ? QImage::fromData(shot, "png") : QImage();
        library->queue().sync([&] {
            for (int i = 0; i < 100; ++i) {
                QByteArray data;
                if (fiveK) {
                    // The number after the PNG's end gives each copy its own hash without changing
                    // the picture; identical bytes would count as duplicates and leave one item
                    // instead of 100.
                    data = shot + QByteArray::number(i);
                } else {
                    QImage small(64, 40, QImage::Format_RGB32);
                    // The red value follows i, so the small pictures differ as well.
                    small.fill(QColor::fromRgb(i, 100, 200));
                    QBuffer buffer(&data);
                    buffer.open(QIODevice::WriteOnly);
                    small.save(&buffer, "png");
                }
                library->importData(data, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                    QStringLiteral("Screenshot %1.png").arg(i), i >= 90 ? decoded : QImage());
            }
        });
        library->waitUntilIdle();
        QCoreApplication::processEvents();
        HistoryControllerServices services;
        services.heldModifiers = [] { return panelKeys; }; // the keys stay down: no quick-press paste
        services.frontmost = [] { return std::nullopt; };
        // The library pointer is empty after this move, so work on the library has to come before
        // it.
        controller = std::make_unique<ScreenshotHistoryController>(hotKeys, std::move(library), services);
    }
    // Alternates up to 1 ms of events with a repaint until `count` images are held or 5 s have
    // passed. The size is checked again at the end, so images that arrive in the last round still
    // count.
    bool waitForImages(size_t count)
    {
        const QDeadlineTimer deadline(5000);
        while (controller->images().size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            benchmark::DoNotOptimize(controller->panel()->grab());
        }
        return controller->images().size() >= count;
    }

    // Members are destroyed in reverse order: the controller goes before the hot keys it was
    // given, and the folder holding its files goes last.
    QTemporaryDir home;
    HotKeys hotKeys;
    std::unique_ptr<ScreenshotHistoryController> controller;
};

}

// The hot key to a panel laid out and painted, its thumbnails still placeholders.
static void BM_HistoryPanelOpen100(benchmark::State& state)
{
    History history(false);
    for (auto _ : state) {
        history.controller->hotKeyPressed();
        benchmark::DoNotOptimize(history.controller->panel()->grab());
        // Closing and the events it leaves behind are untimed, so each iteration starts from a
        // closed panel.
        state.PauseTiming();
        history.controller->closePanel(QStringLiteral("benchmark"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryPanelOpen100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hot key to the nine strip thumbnails and the large preview of 5K shots on screen.
static void BM_HistoryPanelThumbnails100(benchmark::State& state)
{
    History history(true);
    for (auto _ : state) {
        history.controller->hotKeyPressed();
        benchmark::DoNotOptimize(history.controller->panel()->grab());
        if (!history.waitForImages(10))
            state.SkipWithError("the thumbnails never came");
        state.PauseTiming();
        history.controller->closePanel(QStringLiteral("benchmark"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HistoryPanelThumbnails100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One step with the thumbnails in memory, repaint included.
static void BM_HistoryPanelStep(benchmark::State& state)
{
    History history(true);
    history.controller->hotKeyPressed();
    history.waitForImages(10);
    history.controller->moveSelection(ScreenshotHistoryController::Direction::older);
    // One image more than before the step: both positions the loop visits are then loaded.
    history.waitForImages(11);
    // The selection already stands one step older, so the loop goes newer first, then older, and
    // swings between the same two shots however many iterations run.
    bool older = false;
    for (auto _ : state) {
        history.controller->moveSelection(older ? ScreenshotHistoryController::Direction::older
                                                : ScreenshotHistoryController::Direction::newer);
        benchmark::DoNotOptimize(history.controller->panel()->grab());
        older = !older;
    }
}
BENCHMARK(BM_HistoryPanelStep)->Unit(benchmark::kMillisecond)->UseRealTime();
