// The quit of the running copy, in the shell's own order (quitInOrder): with nothing in hand it
// ends at once; with imports queued in the history it ends right after the last is written. The
// delegate runs for real on the benchmark's display, its history in a temporary home; the agent
// bridge and the updates, which own process-wide shared state, are left out. And the real
// application told to quit with agent captures in flight: it ends once the grab in hand has.
#include "AgentSocketClient.h"
#include "RunningAgentApp.h"
#include "app/AppDelegate.h"
#include "app/QuitOrder.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "history/ScreenshotHistoryController.h"
#include "history/ScreenshotLibrary.h"
#include "platform/BackgroundWork.h"
#include "platform/Preferences.h"
#include "platform/SerialQueue.h"
#include "support/PictureFiles.h"
#include "support/ApplicationProcess.h"
#include "support/QuietShellServices.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace pixoranda;

namespace {

using Clock = std::chrono::steady_clock;

// Ten screenshots of other bytes, some 12 MB each.
const std::vector<QByteArray>& screenshots()
{
    static const std::vector<QByteArray> made = test::PictureFiles::noisePngs(10, QSize(2560, 1600), 99);
    return made;
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}

static void BM_QuitWithImportsInHand(benchmark::State& state)
{
    const int imports = int(state.range(0));
    QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    // The user's own folders are never touched: every one of them points into the home made here
    // for as long as the benchmark runs.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
        saved.emplace_back(variable, qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt);
        const QByteArray value = std::string_view(variable) == "HOME" ? root : root + '/' + QByteArray(variable + 4).toLower();
        setenv(variable, value.constData(), 1);
    }
    Preferences preferences(home.path() + QStringLiteral("/config_home/Pixoranda/Pixoranda.conf"));
    const QString dataFolder = home.path() + QStringLiteral("/data_home/Pixoranda");
    const std::vector<QByteArray>& pictures = screenshots();

    double longestQuit = 0;
    double longestAfterLastImport = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SingleInstance instance(dataFolder);
        if (instance.claim({}) != SingleInstance::Role::primary) {
            state.SkipWithError("the lock is held");
            break;
        }
        // A quit ends the background work for good: each takes a fresh one.
        auto work = std::make_unique<BackgroundWork>();
        auto delegate = std::make_unique<AppDelegate>(std::make_unique<test::QuietShellServices>(preferences));
        delegate->startedInBackground = true;
        delegate->applicationDidFinishLaunching();
        ScreenshotLibrary& library = delegate->history()->library();
        library.waitUntilIdle();
        auto lastImport = std::make_shared<std::atomic<Clock::rep>>(0);
        for (int n = 0; n < imports; ++n)
            library.queue().async([&library, picture = pictures[std::size_t(n)], n, lastImport] {
                library.importData(picture, QStringLiteral("png"), ScreenshotItem::Source::screenshotFolder,
                    QStringLiteral("Screenshot %1.png").arg(n));
                *lastImport = Clock::now().time_since_epoch().count();
            });
        state.ResumeTiming();

        const Clock::time_point asked = Clock::now();
        quitInOrder(instance, *delegate);
        const Clock::time_point ended = Clock::now();

        state.PauseTiming();
        const Clock::time_point lastWritten = imports ? Clock::time_point(Clock::duration(lastImport->load())) : asked;
        longestQuit = std::max(longestQuit, millisecondsBetween(asked, ended));
        longestAfterLastImport = std::max(longestAfterLastImport, millisecondsBetween(lastWritten, ended));
        delegate.reset();
        work.reset();
        QDir(dataFolder + QStringLiteral("/History")).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["quit_ms"] = longestQuit;
    state.counters["after_last_import_ms"] = longestAfterLastImport;
    for (const auto& [variable, value] : saved) {
        if (value)
            setenv(variable, value->constData(), 1);
        else
            unsetenv(variable);
    }
}
BENCHMARK(BM_QuitWithImportsInHand)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace {

std::string captureCall(int id)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id)
        + ",\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_capture\",\"arguments\":{\"target\":\"screen\"}}}\n";
}

}

// The running application told to quit (SIGTERM, as a logout does) 100 ms after an agent asked
// for `range(0)` captures of its whole 2560 × 1600 screen: the time until the process has ended.
// `capture_ms` is what one such capture alone takes there, timed first: the quit waits for the
// grab in hand and cuts the others short, so it should end within that and half a second.
static void BM_QuitWithAgentCapturesInFlight(benchmark::State& state)
{
    const int captures = int(state.range(0));
    double longestQuit = 0;
    double longestCapture = 0;
    for (auto _ : state) {
        bench::RunningAgentApp app;
        if (!app.isReady()) {
            state.SkipWithError("the application did not start");
            return;
        }
        test::SocketClient client(app.socketPath());
        if (captures > 0) {
            QElapsedTimer alone;
            alone.start();
            if (!client.write(captureCall(0)) || !client.readLine(60000)) {
                state.SkipWithError("a capture was not answered");
                return;
            }
            longestCapture = std::max(longestCapture, double(alone.nsecsElapsed()) / 1e6);
        }
        for (int id = 1; id <= captures; ++id)
            client.write(captureCall(id));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        const Clock::time_point asked = Clock::now();
        ::kill(pid_t(app.pid()), SIGTERM);
        while (!test::hasEnded(pid_t(app.pid())) && Clock::now() - asked < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double quitMs = millisecondsBetween(asked, Clock::now());
        longestQuit = std::max(longestQuit, quitMs);
        state.SetIterationTime(quitMs / 1000);
    }
    state.counters["quit_ms"] = longestQuit;
    state.counters["capture_ms"] = longestCapture;
    if (captures > 0)
        state.counters["beyond_capture_ms"] = longestQuit - longestCapture;
}
BENCHMARK(BM_QuitWithAgentCapturesInFlight)->Arg(0)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
