/*
 * Measures the agent server in layers: parsing and dispatch alone, then pings and a tool call
 * through the socket of a live bridge, then a line that never ends and the encoding of a picture.
 * In the socket benchmarks client and server share this process, so the benchmark's own thread has
 * to let the event loop run before replies can arrive. A missing reply or an unexpected outcome is
 * reported as an error instead of passing as a time.
 */
#include "BenchBridge.h"
#include "mcp/JsonLine.h"
#include "mcp/MCPBridge.h"
#include "mcp/MCPCallLog.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pixoranda;

namespace {

using bench::LiveBridge;

const std::string pingLine = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";

QImage noise(int width, int height)
{
    // The fixed seed gives the same pixels on every run, so times can be compared. Alpha is set to
    // 255 for each pixel, which keeps any random colour valid in a premultiplied format, where no
    // channel may exceed alpha.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

}

// One ping line in process: parse, dispatch, serialise the reply.
static void BM_McpDispatchPing(benchmark::State& state)
{
    MCPServer server;
    // Leaves out the closing line feed, which only separates messages on the socket. The view
    // borrows from pingLine, a constant that outlives it.
    const std::string_view line(pingLine.data(), pingLine.size() - 1);
    std::string reply;
    for (auto _ : state) {
        const std::optional<Json> request = parseJsonLine(line);
        server.dispatchMethod(*request, [&](std::optional<Json> answer) { reply = serializeReply(*answer); });
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_McpDispatchPing)->Unit(benchmark::kMicrosecond);

// A ping from a client over the socket: to the bridge thread, to the GUI thread, back and out.
static void BM_McpSocketPingRoundTrip(benchmark::State& state)
{
    LiveBridge live;
    for (auto _ : state) {
        if (!live.write(pingLine) || !live.readLines(1)) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
// Most of a round trip is spent waiting for another thread, which processor time would not show.
BENCHMARK(BM_McpSocketPingRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 10,000 pings written at once on one connection, until the last reply is read.
static void BM_McpSocketPipelinedPings(benchmark::State& state)
{
    constexpr int count = 10000;
    LiveBridge live;
    std::string batch;
    for (int i = 0; i < count; ++i)
        batch += "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"ping\"}\n";
    for (auto _ : state) {
        // Writing and reading interleave so neither side's socket buffer fills.
        size_t written = 0;
        int read = 0;
        QElapsedTimer timer;
        timer.start();
        // The 20 seconds bound the loop when replies stay away; the count below then reports the
        // failure.
        while (read < count && timer.elapsed() < 20000) {
            if (written < batch.size()) {
                // With MSG_DONTWAIT a full buffer makes send return -1 at once. written then stays
                // as it is, and the same bytes are offered again after the next read. MSG_NOSIGNAL
                // turns a closed peer into an error return instead of a SIGPIPE that would end the
                // process.
                const ssize_t n = ::send(live.fd, batch.data() + written, batch.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    written += size_t(n);
            }
            // Requests are answered on the GUI thread, which is this one. Without this call the
            // loop would hold that thread and wait for replies it was itself blocking.
            QCoreApplication::processEvents();
            char chunk[65536];
            // A read may end in the middle of a reply. Counting line feeds copes with that: a
            // chunk holding two and a half replies adds 2, and the third is counted when its end
            // arrives.
            const ssize_t n = ::recv(live.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                read += int(std::count(chunk, chunk + n, '\n'));
        }
        if (read < count) {
            state.SkipWithError("replies missing");
            break;
        }
    }
    // A rate counter is divided by the elapsed time, so the total over all passes is given: passes
    // of 100 ms each would show as 100,000 requests per second.
    state.counters["requests_per_s"] = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_McpSocketPipelinedPings)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tools/call whose tool answers 3 KB of text, the call log included.
static void BM_McpToolCallRoundTrip(benchmark::State& state)
{
    LiveBridge live;
    // Built once, so a call pays for wrapping and sending the text but not for making it.
    const Json text = Json { { "note", std::string(3000, 'x') } };
    live.server.route("pixoranda_status", MCPServer::synchronousTool([&](const Json&) {
        return Json { { "content", Json::array({ textContent(text) }) } };
    }));
    const std::string line = "{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_status\","
                             "\"arguments\":{\"shot_id\":\"shot-1a2b3c4d\",\"detail\":true}}}\n";
    for (auto _ : state) {
        if (!live.write(line) || !live.readLines(1)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    // Flushed after the loop, so this call adds nothing to the measured time.
    MCPCallLog::flush();
}
BENCHMARK(BM_McpToolCallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 64 MiB without a line feed, written until the bridge drops the connection.
static void BM_McpUnterminatedLine64MiB(benchmark::State& state)
{
    LiveBridge live;
    const QString path = live.folder.path() + QStringLiteral("/mcp.sock");
    const std::string chunk(1 << 20, 'a');
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs a connection of its own, since the one before it has been closed.
        // Connecting is kept out of the time.
        const int fd = LiveBridge::connectTo(path);
        state.ResumeTiming();
        bool dropped = false;
        // At most 80 chunks of 1 MiB are sent, so the loop ends even if the bridge keeps on
        // reading.
        for (int i = 0; i < 80 && !dropped; ++i) {
            // send may take only part of a chunk, so the rest is sent from where it stopped.
            for (size_t sent = 0; sent < chunk.size();) {
                const ssize_t n = ::send(fd, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    dropped = true;
                    break;
                }
                sent += size_t(n);
            }
        }
        // The end of the stream is what tells the client it was dropped.
        char byte;
        // poll wakes for data as well as for a closed connection, so the five seconds run out only
        // when neither comes.
        pollfd entry { fd, POLLIN, 0 };
        ::poll(&entry, 1, 5000);
        dropped = ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
        state.PauseTiming();
        ::close(fd);
        if (!dropped)
            state.SkipWithError("not dropped");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_McpUnterminatedLine64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A noisy 1568 × 980 picture: the PNG attempt gives up and JPEG is sent.
static void BM_McpImageContentNoisy(benchmark::State& state)
{
    const QImage image = noise(1568, 980);
    std::string mimeType;
    for (auto _ : state) {
        const std::optional<Json> item = imageContent(image, 1568);
        mimeType = item ? (*item)["mimeType"].get<std::string>() : "";
    }
    // Checked once after the loop, outside the time. A picture sent in another format would have
    // measured a different path, so the result is marked as an error.
    if (mimeType != "image/jpeg")
        state.SkipWithError("not sent as JPEG");
}
BENCHMARK(BM_McpImageContentNoisy)->Unit(benchmark::kMillisecond)->UseRealTime();
