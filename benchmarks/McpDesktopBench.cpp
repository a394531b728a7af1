// The agent bridge of the real application on a desktop in use: requests while another client
// keeps changing a property of the root window, as panels, pagers and window managers do all day,
// and the memory a session of large exports leaves behind.
#include "AgentSocketClient.h"
#include "AppProcess.h"
#include "RunningAgentApp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <functional>
#include <benchmark/benchmark.h>
#include <optional>
#include <string>

namespace {

using namespace pixoranda::bench;
using pixoranda::test::SocketClient;

std::string toolCall(int id, const std::string& name, const std::string& arguments)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + name
        + "\",\"arguments\":" + arguments + "}}\n";
}

// Sends each line and waits for its reply before the next; the milliseconds for all of them, or
// nothing when one went unanswered.
std::optional<double> sequentially(SocketClient& client, int count, const std::function<std::string(int)>& line)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        if (!client.write(line(i)) || !client.readLine(60000))
            return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Another client of the display setting a property on the root window every 50 ms.
class RootPropertyTicker final {
public:
    explicit RootPropertyTicker(const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                QStringLiteral("i=0; while :; do i=$((i+1)); xprop -root -f PIXORANDA_BENCH_TICK 32c -set PIXORANDA_BENCH_TICK $i; "
                               "sleep 0.05; done") });
        m_process.waitForStarted();
    }
    ~RootPropertyTicker()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
};

}

// 50 sequential tools/list and then 50 sequential pixoranda_recent_images on one connection while
// the root window's property changes every 50 ms; the time is the slower batch.
static void BM_McpRequestsUnderDesktopActivity(benchmark::State& state)
{
    RunningAgentApp app;
    if (!app.isReady()) {
        state.SkipWithError("the application did not start");
        return;
    }
    // A session begins with initialize, as an assistant's does; the ticks are under way after it.
    SocketClient client(app.socketPath());
    if (!client.write("{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\",\"params\":{}}\n") || !client.readLine(20000)) {
        state.SkipWithError("initialize was not answered");
        return;
    }
    const RootPropertyTicker ticker(app.environment());
    QThread::msleep(500);
    for (auto _ : state) {
        const std::optional<double> lists = sequentially(client, 50, [](int i) {
            return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"tools/list\"}\n";
        });
        const std::optional<double> recents
            = sequentially(client, 50, [](int i) { return toolCall(i, "pixoranda_recent_images", "{}"); });
        if (!lists || !recents) {
            state.SkipWithError("a request was not answered");
            return;
        }
        state.SetIterationTime(std::max(*lists, *recents) / 1000);
        state.counters["tools_list_ms"] = *lists;
        state.counters["recent_images_ms"] = *recents;
    }
}
BENCHMARK(BM_McpRequestsUnderDesktopActivity)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ten exports of a dressed 5120 × 2880 capture in each of the ten formats through the agent; the
// counter is the resident size ten seconds after the last answer against the size once the
// capture was open and dressed.
static void BM_RssAfterAgentExports(benchmark::State& state)
{
    RunningAgentApp app;
    const QString picture = app.home() + QStringLiteral("/Pictures/shot-5120x2880.png");
    const bool copied = app.isReady() && QFile::copy(QStringLiteral(PIXORANDA_TEST_FIXTURES "/shot-5120x2880.png"), picture);
    const std::optional<std::string> shot = copied ? dressedAgentSessionOf(app.socketPath(), picture) : std::nullopt;
    if (!shot) {
        state.SkipWithError("the application did not start or open the picture");
        return;
    }
    const char* formats[] { "png", "jpeg", "heic", "webp", "avif", "gif", "tiff", "pdf", "svg", "bmp" };
    SocketClient client(app.socketPath());
    for (auto _ : state) {
        waitUntilIdle(app.pid());
        const std::optional<double> before = residentMegabytes(app.pid());
        double peak = 0;
        int failed = 0;
        int id = 0;
        QElapsedTimer timer;
        timer.start();
        for (const char* format : formats) {
            for (int i = 0; i < 10; ++i) {
                const std::string arguments = "{\"shot_id\":\"" + *shot + "\",\"format\":\"" + format
                    + "\",\"folder\":\"pictures\",\"filename\":\"export-" + format + "-" + std::to_string(i) + "\"}";
                const std::optional<std::string> reply
                    = client.write(toolCall(++id, "pixoranda_export", arguments)) ? client.readLine(120000) : std::nullopt;
                if (!reply) {
                    state.SkipWithError("an export was not answered");
                    return;
                }
                if (reply->find("\"isError\":true") != std::string::npos)
                    ++failed;
                peak = std::max(peak, residentMegabytes(app.pid()).value_or(0));
            }
        }
        const double exportsMs = double(timer.elapsed());
        QThread::sleep(10);
        const std::optional<double> after = residentMegabytes(app.pid());
        if (!before || !after) {
            state.SkipWithError("no resident size");
            return;
        }
        state.SetIterationTime(exportsMs / 1000);
        state.counters["rss_delta_mb"] = *after - *before;
        state.counters["rss_before_mb"] = *before;
        state.counters["rss_peak_mb"] = peak;
        state.counters["exports_failed"] = failed;
    }
}
BENCHMARK(BM_RssAfterAgentExports)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
