#include "AppProcess.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>
#include <optional>
#include <unistd.h>

using namespace pixoranda::bench;

namespace {

// Context switches of every thread of the process so far.
std::optional<long long> contextSwitches(qint64 pid)
{
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return std::nullopt;
    for (const QString& id : ids) {
        QFile status(tasks.filePath(id + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// The tray application's desktop for these benchmarks: its own display with a window manager
// and a session bus, and an empty home, so that the welcome tour shows.
struct TourDesktop {
    OwnDisplay display;
    std::optional<AppHome> home;
    std::optional<DesktopSession> session;

    // Why the desktop could not be made, or nothing once it is ready.
    const char* error()
    {
        if (!display.display())
            return "Xvfb did not start";
        home.emplace(*display.display(), false);
        session.emplace(home->environment());
        return session->isReady() ? nullptr : "no session bus or window manager";
    }
};

// The application started with its output dropped and its errors passed on.
void startQuietly(QProcess& app, const QProcessEnvironment& environment)
{
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
}

// The tray application on its own display with a window manager and a session bus, an empty home
// so the welcome tour shows: the tour closed from the window manager and the settings window
// opened (by a second start) and closed once. Then ten seconds of nothing: every wake-up of any
// of its threads counts, as does every tick of processor time. Both should be none.
void BM_IdleWakeupsAfterOnboarding(benchmark::State& state)
{
    TourDesktop desktop;
    if (const char* error = desktop.error()) {
        state.SkipWithError(error);
        return;
    }
    const QProcessEnvironment& environment = desktop.session->environment();

    long long wakeups = -1, ticks = -1;
    for (auto _ : state) {
        QProcess app;
        startQuietly(app, environment);
        if (!app.waitForStarted() || !closeWithAltF4(environment, app.processId(), QString::fromLatin1(welcomeTourTitle))) {
            state.SkipWithError("the welcome tour did not show, or did not close");
            return;
        }
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(PIXORANDA_EXECUTABLE), {});
        second.waitForFinished(10000);
        if (!closeWithAltF4(environment, app.processId(), QStringLiteral("Settings")) || !waitUntilIdle(app.processId())) {
            state.SkipWithError("the settings window did not show and close, or the app did not settle");
            return;
        }
        const auto switchesBefore = contextSwitches(app.processId());
        const auto ticksBefore = cpuTicks(app.processId());
        QThread::sleep(10);
        const auto switchesAfter = contextSwitches(app.processId());
        const auto ticksAfter = cpuTicks(app.processId());
        if (switchesBefore && switchesAfter && ticksBefore && ticksAfter) {
            wakeups = *switchesAfter - *switchesBefore;
            ticks = *ticksAfter - *ticksBefore;
        }
        app.terminate();
        app.waitForFinished(5000);
    }
    state.counters["wakeups"] = double(wakeups);
    state.counters["cpu_ticks"] = double(ticks);
}

// The tray application on its own display with a window manager and a session bus, an empty home
// so the welcome tour shows at its first step, whose picture moves: after a few seconds to settle,
// the share of one core the whole process uses over ten seconds of nobody touching anything. The
// picture's own frames cost what they cost; everything else the window does should cost nothing.
void BM_OnboardingIdleCpu(benchmark::State& state)
{
    TourDesktop desktop;
    if (const char* error = desktop.error()) {
        state.SkipWithError(error);
        return;
    }
    constexpr int measuredSeconds = 10;
    double percent = -1;
    for (auto _ : state) {
        QProcess app;
        startQuietly(app, desktop.session->environment());
        if (!app.waitForStarted() || !windowNamed(desktop.session->environment(), app.processId(), QString::fromLatin1(welcomeTourTitle))) {
            state.SkipWithError("the welcome tour did not show");
            return;
        }
        QThread::sleep(3); // start-up work: fonts, the history library, the first frames
        const auto before = cpuTicks(app.processId());
        QThread::sleep(measuredSeconds);
        const auto after = cpuTicks(app.processId());
        if (before && after)
            percent = 100.0 * double(*after - *before) / double(::sysconf(_SC_CLK_TCK) * measuredSeconds);
        app.terminate();
        app.waitForFinished(5000);
    }
    state.counters["cpu_percent"] = percent;
}

}

BENCHMARK(BM_IdleWakeupsAfterOnboarding)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OnboardingIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);
