#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotPasteService.h"
#include "platform/X11Connection.h"
#include "support/GuiStallProbe.h"
#include "support/ResidentMemory.h"
#include "support/ScriptedClipboardOwner.h"
#include "support/SilentClipboardOwner.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

using namespace pixoranda;

namespace {

// Pastes and turns the event loop until the restore is over: the longest the GUI thread went
// without running a 1 ms timer meanwhile.
qint64 pasteUntilRestored(ScreenshotPasteService& service, const QByteArray& png)
{
    test::GuiStallProbe probe;
    service.paste(png, std::nullopt);
    const QDeadlineTimer deadline(30000);
    while ((service.isTakingSnapshot() || service.hasPendingRestore()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return probe.longestMs();
}

}

// A paste-back of a 5K screenshot up to its write while another client (xclip) owns a text
// clipboard: the snapshot of that clipboard (off the GUI thread), the write of the screenshot and
// the log line. The keystroke and the restore come later from timers.
static void BM_PasteMainThread5K(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs the X display that ./bench starts");
        return;
    }
    QFile fixture(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"));
    fixture.open(QIODevice::ReadOnly);
    const QByteArray png = fixture.readAll();
    ScreenshotHistoryLog log(std::nullopt);
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        state.PauseTiming();
        QProcess owner;
        owner.start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i") });
        owner.write("the user's text");
        owner.closeWriteChannel();
        owner.waitForFinished(5000);
        const QDeadlineTimer deadline(5000);
        while (clipboard->ownsClipboard() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto service = std::make_unique<ScreenshotPasteService>(systemPasteDesktop(), log);
        state.ResumeTiming();
        service->paste(png, std::nullopt);
        while (service->isTakingSnapshot())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        service.reset(); // no restore: the next round starts from xclip's clipboard again
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteMainThread5K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A paste-back while the clipboard's owner announces a picture, a TIFF and text and never sends
// them. gui_stall_ms: the longest the GUI thread went without running a 1 ms timer, from the
// paste to the restore; the time is that whole road.
static void BM_PasteBackSilentOwner(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs the X display that ./bench starts");
        return;
    }
    const QByteArray png(400 * 1024, 'p');
    ScreenshotHistoryLog log(std::nullopt);
    qint64 stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_unique<test::SilentClipboardOwner>(
            QStringList { QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("UTF8_STRING") });
        ScreenshotPasteService service(systemPasteDesktop(), log);
        service.restoreDelay = std::chrono::milliseconds(100);
        state.ResumeTiming();
        stall = std::max(stall, pasteUntilRestored(service, png));
        state.PauseTiming();
        owner.reset();
        state.ResumeTiming();
    }
    state.counters["gui_stall_ms"] = double(stall);
}
BENCHMARK(BM_PasteBackSilentOwner)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A paste-back while the clipboard's owner offers a picture in six forms of 100 MB (each announced
// as INCR transfers announce it, one not), as an application that copied a very large picture
// does. peak_delta_mb: the most the process held beyond what it held before the paste, from the
// paste to the restore; gui_stall_ms: the longest the GUI thread went without running a 1 ms timer.
static void BM_PasteBackLargeClipboard(benchmark::State& state)
{
    if (!X11Connection::isAvailable()) {
        state.SkipWithError("needs the X display that ./bench starts");
        return;
    }
    using Delivery = test::ScriptedClipboardOwner::Delivery;
    constexpr qsizetype large = 100 * 1000 * 1000;
    const QByteArray png(400 * 1024, 'p');
    ScreenshotHistoryLog log(std::nullopt);
    qint64 stall = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto owner = std::make_unique<test::ScriptedClipboardOwner>(std::vector<test::ScriptedClipboardOwner::Form> {
            { "image/png", {}, large, Delivery::incremental },
            { "image/bmp", {}, large, Delivery::incremental },
            { "image/tiff", {}, large, Delivery::incremental },
            { "image/jpeg", {}, large, Delivery::incremental },
            { "image/webp", {}, large, Delivery::incremental },
            { "image/x-portable-pixmap", {}, large, Delivery::incremental, 0 } });
        ScreenshotPasteService service(systemPasteDesktop(), log);
        service.restoreDelay = std::chrono::milliseconds(100);
        test::resetPeakResidentMemory();
        const double before = test::residentMegabytes();
        state.ResumeTiming();
        stall = std::max(stall, pasteUntilRestored(service, png));
        state.PauseTiming();
        peak = std::max(peak, test::peakResidentMegabytes() - before);
        owner.reset();
        state.ResumeTiming();
    }
    state.counters["peak_delta_mb"] = peak;
    state.counters["gui_stall_ms"] = double(stall);
}
BENCHMARK(BM_PasteBackLargeClipboard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
