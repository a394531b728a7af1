// The agent bridge of the real application under bad peers: a client that floods it with
// previews, a burst of 50,000 lines, and more clients than the process has descriptors for.
#include "AgentSocketClient.h"
#include "AppProcess.h"
#include "RunningAgentApp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pixoranda::bench;
using pixoranda::test::SocketClient;

const std::string pingLine = "{\"jsonrpc\":\"2.0\",\"id\":\"p\",\"method\":\"ping\"}\n";

// The round trip of one ping on a client of its own, in milliseconds; nothing when unanswered
// within the time.
std::optional<double> pingRoundTrip(SocketClient& client, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    if (!client.write(pingLine) || !client.readLine(timeoutMs))
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e6;
}

}

// 5,000 previews of a dressed 1600 × 1000 capture at 2400 pixels written at once by one client;
// another pings every 50 ms for five seconds meanwhile. The time is the worst round trip.
static void BM_McpFloodSecondClientPing(benchmark::State& state)
{
    RunningAgentApp app;
    const std::optional<std::string> shot = app.isReady() ? dressedAgentSession(app.socketPath(), app.home()) : std::nullopt;
    if (!shot) {
        state.SkipWithError("the application did not start or open the picture");
        return;
    }
    for (auto _ : state) {
        const AgentFlood flood(app.socketPath(), previewCall(*shot), 5000);
        SocketClient pinger(app.socketPath());
        double worst = 0;
        int pings = 0;
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < 5000) {
            const std::optional<double> ms = pingRoundTrip(pinger, 120000);
            if (!ms) {
                state.SkipWithError("a ping was not answered");
                return;
            }
            worst = std::max(worst, *ms);
            ++pings;
            QThread::msleep(50);
        }
        state.SetIterationTime(worst / 1000);
        state.counters["worst_ping_ms"] = worst;
        state.counters["pings"] = pings;
        state.counters["previews_answered"] = flood.replies();
    }
}
BENCHMARK(BM_McpFloodSecondClientPing)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 50,000 tools/list lines, each carrying 16 KB of padding the server ignores, written at once and
// every reply read; the counter is the resident size ten seconds after the last reply against the
// size before.
static void BM_McpIdleAfterFlood(benchmark::State& state)
{
    RunningAgentApp app;
    if (!app.isReady()) {
        state.SkipWithError("the application did not start");
        return;
    }
    const std::string line
        = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\",\"params\":{\"pad\":\"" + std::string(16384, 'p') + "\"}}\n";
    for (auto _ : state) {
        const std::optional<double> before = residentMegabytes(app.pid());
        double peak = 0;
        QElapsedTimer timer;
        timer.start();
        {
            const AgentFlood flood(app.socketPath(), line, 50000);
            while (!flood.waitForAllReplies(100)) {
                peak = std::max(peak, residentMegabytes(app.pid()).value_or(0));
                if (timer.elapsed() > 300000) {
                    state.SkipWithError("the flood was not answered");
                    return;
                }
            }
        }
        const double floodMs = double(timer.elapsed());
        QThread::sleep(10);
        const std::optional<double> after = residentMegabytes(app.pid());
        if (!before || !after) {
            state.SkipWithError("no resident size");
            return;
        }
        state.SetIterationTime(floodMs / 1000);
        state.counters["rss_delta_mb"] = *after - *before;
        state.counters["rss_before_mb"] = *before;
        state.counters["rss_peak_mb"] = std::max(peak, *after);
    }
}
BENCHMARK(BM_McpIdleAfterFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The application limited to 64 descriptors (prlimit) while 60 clients connect: its processor
// time over three seconds, in percent of a core; then the clients leave and a ping must come back.
static void BM_BridgeAcceptAtDescriptorLimit(benchmark::State& state)
{
    RunningAgentApp app;
    if (!app.isReady()) {
        state.SkipWithError("the application did not start");
        return;
    }
    const QByteArray path = QFile::encodeName(app.socketPath());
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("prlimit"), { QStringLiteral("--pid"), QString::number(app.pid()), QStringLiteral("--nofile=64:64") }) != 0) {
            state.SkipWithError("prlimit failed");
            return;
        }
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        std::vector<int> clients;
        int refused = 0;
        for (int i = 0; i < 61; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                clients.push_back(fd);
            else
                ::close(fd); // the backlog is full: this one waits, as a relay would try again
        }
        QThread::msleep(200);
        for (const int fd : clients) {
            char line[512];
            if (::recv(fd, line, sizeof line, MSG_DONTWAIT) > 0)
                ++refused;
        }
        const std::optional<long long> ticksBefore = cpuTicks(app.pid());
        QThread::sleep(3);
        const std::optional<long long> ticksAfter = cpuTicks(app.pid());
        for (const int fd : clients)
            ::close(fd);
        if (!ticksBefore || !ticksAfter) {
            state.SkipWithError("no processor time");
            return;
        }
        const double percent = double(*ticksAfter - *ticksBefore) * 100 / double(sysconf(_SC_CLK_TCK)) / 3;
        state.counters["bridge_cpu_percent"] = percent;
        state.counters["clients_connected"] = double(clients.size());
        state.counters["clients_refused"] = refused;
        QThread::msleep(300);
        SocketClient fresh(app.socketPath());
        const std::optional<double> ms = fresh.connected() ? pingRoundTrip(fresh, 5000) : std::nullopt;
        if (!ms) {
            state.SkipWithError("no ping answered once the clients left");
            return;
        }
        state.counters["ping_after_ms"] = *ms;
    }
}
BENCHMARK(BM_BridgeAcceptAtDescriptorLimit)->Iterations(1)->Unit(benchmark::kMillisecond);
