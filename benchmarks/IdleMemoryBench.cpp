#include "AppProcess.h"

#include <QProcess>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

using namespace pixoranda::bench;

// The tray application after start-up, on its own display with an empty home, tour done, under a
// window manager; the tour that comes back for the missing accessibility bus closed first.
void BM_IdleResidentMemory(benchmark::State& state)
{
    OwnDisplay display;
    if (!display.display()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const AppHome home(*display.display());
    const DesktopSession session(home.environment());
    if (!session.isReady()) {
        state.SkipWithError("no session bus or window manager");
        return;
    }

    double megabytes = 0;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(session.environment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        if (!app.waitForStarted()
            || !closeWithAltF4(session.environment(), app.processId(), QString::fromLatin1(welcomeTourTitle))
            || !waitUntilIdle(app.processId())) {
            state.SkipWithError("the application did not settle");
            return;
        }
        megabytes = residentMegabytes(app.processId()).value_or(0);
        app.terminate();
        app.waitForFinished(5000);
    }
    state.counters["RSS_MB"] = megabytes;
}

}

BENCHMARK(BM_IdleResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
