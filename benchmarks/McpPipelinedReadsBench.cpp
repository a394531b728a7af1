// A client that pipelines: reads of the preview page written at once on one connection while its
// reader runs, against the same reads sent one after another.
#include "BenchBridge.h"
#include "mcp/MCPPreviewResource.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

using namespace pixoranda;

namespace {

using bench::LiveBridge;
using Clock = std::chrono::steady_clock;

std::string readLine(int id)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id)
        + ",\"method\":\"resources/read\",\"params\":{\"uri\":\"ui://pixoranda/preview-v5\"}}\n";
}

// Reads until `lines` line feeds came. Replies stopping short for a second while the client waits
// is a stall: a ping then wakes the bridge, as often as it takes, and its reply is read too.
struct Reading {
    int fd;
    int lines;
    bool stalled = false;
    Clock::time_point lastReply {};

    bool run(const std::atomic<bool>& written)
    {
        const std::string ping = "{\"jsonrpc\":\"2.0\",\"id\":\"nudge\",\"method\":\"ping\"}\n";
        char chunk[1 << 16];
        for (int seen = 0; seen < lines;) {
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, 1000) == 0) {
                if (!written)
                    continue;
                stalled = true;
                ++lines;
                ::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL);
                continue;
            }
            const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
            if (count <= 0)
                return false;
            seen += int(std::count(chunk, chunk + count, '\n'));
            lastReply = Clock::now();
        }
        return true;
    }
};

}

// 400 resources/read of the preview page written at once by one connection with its reader
// running, over 20 trials; the time is that to the last reply. Counters: the trials whose replies
// stopped short (`stalls`), and the time to the last reply over that of the same 400 reads sent
// one after another on the connection, each after the last one's reply (`ratio`).
static void BM_McpPipelinedReads(benchmark::State& state)
{
    constexpr int reads = 400;
    constexpr int trials = 20;
    LiveBridge live;
    live.server.resources = { previewResourceEntry() };
    live.server.readResource = readPreviewResource;
    std::string batch;
    for (int i = 0; i < reads; ++i)
        batch += readLine(i);
    for (auto _ : state) {
        int stalls = 0;
        double pipelinedSeconds = 0;
        double sequentialSeconds = 0;
        for (int trial = 0; trial < trials; ++trial) {
            const auto sequentialStart = Clock::now();
            for (int i = 0; i < reads; ++i) {
                const std::atomic<bool> written = true;
                Reading reply { live.fd, 1 };
                if (!live.write(readLine(i)) || !reply.run(written)) {
                    state.SkipWithError("no reply");
                    return;
                }
            }
            sequentialSeconds += std::chrono::duration<double>(Clock::now() - sequentialStart).count();

            std::atomic<bool> written = false;
            Reading replies { live.fd, reads };
            bool read = false;
            const auto start = Clock::now();
            std::thread reader([&] { read = replies.run(written); });
            const bool sent = live.write(batch);
            written = true;
            reader.join();
            if (!sent || !read) {
                state.SkipWithError("the connection ended");
                return;
            }
            stalls += replies.stalled;
            pipelinedSeconds += std::chrono::duration<double>(replies.lastReply - start).count();
        }
        state.SetIterationTime(pipelinedSeconds / trials);
        state.counters["stalls"] = stalls;
        state.counters["ratio"] = pipelinedSeconds / sequentialSeconds;
        state.counters["sequential_ms"] = sequentialSeconds / trials * 1000;
    }
}
BENCHMARK(BM_McpPipelinedReads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
