#include "history/ScreenshotHistoryLog.h"
#include "history/ScreenshotPasteService.h"
#include "platform/X11Connection.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <benchmark/benchmark.h>

using namespace pixoranda;

// The GUI thread's part of a paste-back of a 5K screenshot while another client (xclip) owns a
// text clipboard: the snapshot of that clipboard, the write of the screenshot and the log line. The
// keystroke and the restore come later from timers.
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
        state.PauseTiming();
        service.reset(); // no restore: the next round starts from xclip's clipboard again
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteMainThread5K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
