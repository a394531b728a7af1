/*
 * Times the MCP server's work at two levels: tool calls made directly on an MCPServer in this
 * process, and request lines sent through a separate relay process over a Unix socket. Where a run
 * needs a session of its own, it is created while the clock is paused, so only the tool call
 * counts. The relay benchmarks set up the answering end before the relay, and exchange one request
 * and reply ahead of the loop, so the start of the process and its connection stay out of the
 * figures.
 */
#include "BenchBridge.h"
#include "BenchDocuments.h"
#include "RelayProcess.h"
#include "mcp/MCPServer.h"
#include "support/RichRecipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace pixoranda;

namespace {

// The 2560 × 1600 fixture with 300 buttons.
Capture capture2560()
{
    Capture capture = bench::display2560();
    // The operations name their targets by numbers from 0 to 299, so the grid has to supply all of
    // them.
    capture.elements = bench::buttonGrid();
    return capture;
}

// Background and auto-balance start off, so the Dusk background in BM_ApplyWithPreview comes from
// its operation alone.
FrameStyle plainStyle()
{
    FrameStyle style;
    style.backgroundOn = false;
    style.autoBalance = false;
    return style;
}

// Boxes, arrows, texts and steps on elements, in turn.
Json elementOperations(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        // 37 shares no factor with 300, so the first 300 operations land on 300 different
        // elements: 0, 37, 74, and at i = 9 element 33 (333 - 300). The arrow's start is 21
        // further on, wrapped the same way, so it never equals its end: at i = 1 it runs from 58
        // to 37.
        const int element = (i * 37) % 300;
        switch (i % 4) {
        case 0:
            list.push_back({ { "op", "box" }, { "target", { { "element", element } } } });
            break;
        case 1:
            list.push_back({ { "op", "arrow" }, { "from", { { "element", (element + 21) % 300 } } }, { "to", { { "element", element } } } });
            break;
        case 2:
            list.push_back({ { "op", "text" }, { "text", "Press here" }, { "at", { { "element", element } } } });
            break;
        default:
            list.push_back({ { "op", "step" }, { "at", { { "element", element } } } });
        }
    }
    return list;
}

// The server's store grows a revision per run; each run starts a session of its own.
struct ApplyBench {
    MCPSessionStore store;
    // The server is built on the store, so the store has to be declared first; it is then also
    // destroyed last.
    MCPServer server { store };
    // Made once and handed to each session as a shared pointer, so creating one does not build the
    // fixture again.
    std::shared_ptr<const Capture> capture = std::make_shared<const Capture>(capture2560());

    Json call(Json arguments)
    {
        arguments["shot_id"] = store.create(capture, plainStyle()).id;
        return server.applyOperations(arguments);
    }
};

}

static void BM_ApplyOperations(benchmark::State& state)
{
    ApplyBench bench;
    const Json operations = elementOperations(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = bench.store.create(bench.capture, plainStyle()).id;
        state.ResumeTiming();
        // Asking for no preview leaves the picture out of the reply; BM_ApplyWithPreview times the
        // batch with one.
        const Json result = bench.server.applyOperations({ { "shot_id", id }, { "operations", operations }, { "preview", "none" } });
        if (result["isError"] == true)
            state.SkipWithError("the batch failed");
        benchmark::DoNotOptimize(result);
    }
}
// The argument is the batch size. One operation is a single box, ten are three boxes, three
// arrows, two texts and two steps, and a hundred are 25 of each.
BENCHMARK(BM_ApplyOperations)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A gradient, a shadow and ten marks, with the small or the full picture.
static void BM_ApplyWithPreview(benchmark::State& state, const char* preview)
{
    ApplyBench bench;
    Json operations = elementOperations(10);
    operations.push_back({ { "op", "background" }, { "preset", "Dusk" } });
    operations.push_back({ { "op", "shadow" }, { "amount", 40 } });
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = bench.store.create(bench.capture, plainStyle()).id;
        state.ResumeTiming();
        const Json result = bench.server.applyOperations({ { "shot_id", id }, { "operations", operations }, { "preview", preview } });
        // A reply with its picture has two content entries; any other count means the time would
        // not include a picture.
        if (result["content"].size() != 2)
            state.SkipWithError("no picture");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(BM_ApplyWithPreview, small, "small")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ApplyWithPreview, full, "full")->Unit(benchmark::kMillisecond)->UseRealTime();

// The 5K fixture's finished picture at 2400 pixels, rendered afresh each time.
static void BM_PreviewTool(benchmark::State& state)
{
    MCPSessionStore store;
    MCPServer server { store };
    const auto capture = std::make_shared<const Capture>(test::richDisplayCapture());
    for (auto _ : state) {
        state.PauseTiming();
        const std::string id = store.create(capture, plainStyle()).id;
        state.ResumeTiming();
        benchmark::DoNotOptimize(server.preview({ { "shot_id", id }, { "max_size", 2400 } }));
    }
}
BENCHMARK(BM_PreviewTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1024-pixel part of the 5K capture.
static void BM_PreviewRegionZoom(benchmark::State& state)
{
    MCPSessionStore store;
    MCPServer server { store };
    // One session serves all runs here, while BM_PreviewTool makes a new one for each.
    const std::string id = store.create(test::richDisplayCapture(), plainStyle()).id;
    const Json arguments { { "shot_id", id }, { "region", Json::array({ 1000, 800, 1024, 640 }) }, { "max_size", 2400 } };
    for (auto _ : state)
        benchmark::DoNotOptimize(server.preview(arguments));
}
BENCHMARK(BM_PreviewRegionZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// A server that answers every line with the same ready reply, so only the relay is timed.
struct FixedReplyServer {
    // Declared before the path, whose initialiser reads it. The short folder name matters because
    // a socket address holds only 108 bytes on Linux; this path takes 28.
    QTemporaryDir folder { QStringLiteral("/tmp/pxreply-XXXXXX") };
    QString path = folder.path() + QStringLiteral("/mcp.sock");
    std::string reply;
    int fd = -1;
    std::thread thread;

    explicit FixedReplyServer(std::string answer)
        : reply(std::move(answer))
    {
        // Close-on-exec keeps a relay started from this process from inheriting the listening
        // socket.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.toUtf8().constData());
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 4);
        // The socket is already listening when the thread starts, so a relay that connects as soon
        // as the constructor returns is queued, not refused. Clients are served one at a time, the
        // next one only after the current one has hung up.
        thread = std::thread([this] {
            for (int client; (client = ::accept(fd, nullptr, nullptr)) >= 0;) {
                char buffer[4096];
                // Newlines are counted, not reads: a request split over two reads gets one reply,
                // and two requests in one read get two.
                for (ssize_t count; (count = ::read(client, buffer, sizeof buffer)) > 0;)
                    for (ssize_t i = 0; i < count; ++i)
                        if (buffer[i] == '\n')
                            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    // Shutting down the listening socket wakes the blocked accept with an error, which ends the
    // thread's loop. The descriptor is closed only after the join, so the thread never uses a
    // number that has been given to something else. The join also waits for a connected client to
    // hang up, so the relay has to go first.
    ~FixedReplyServer()
    {
        ::shutdown(fd, SHUT_RDWR);
        thread.join();
        ::close(fd);
    }
};

}

// Pings one after another through the relay process to the bridge in this process.
static void BM_RelayPing(benchmark::State& state)
{
    bench::LiveBridge live;
    bench::RelayProcess relay(live.folder.path() + QStringLiteral("/mcp.sock"));
    const std::string ping = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
    std::string reply;
    // The first ping returns only once the relay runs and has reached the bridge.
    if (!relay.send(ping) || !relay.readLine(reply)) {
        state.SkipWithError("the relay did not answer");
        return;
    }
    for (auto _ : state) {
        if (!relay.send(ping) || !relay.readLine(reply)) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
// Each repetition runs the whole function again, with a new bridge and relay; only the statistics
// over the five are printed.
BENCHMARK(BM_RelayPing)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A reply of 6 MiB (a tool answer of one long text) through the relay, from a server that has it
// ready.
static void BM_RelayLargeReply(benchmark::State& state)
{
    // The filler holds no newline, so the 6,291,456 characters and their wrapping travel as one
    // line.
    FixedReplyServer server("{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"text\":\"" + std::string(6 << 20, 'x') + "\"}}\n");
    // Declared after the server and so destroyed before it, which the server's join depends on.
    bench::RelayProcess relay(server.path);
    const std::string call = "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"big\"}}\n";
    std::string reply;
    // The size check tells the full reply from a short line, such as an error, that would also
    // read well.
    if (!relay.send(call) || !relay.readLine(reply) || reply.size() < (6u << 20)) {
        state.SkipWithError("the relay did not answer");
        return;
    }
    for (auto _ : state) {
        if (!relay.send(call) || !relay.readLine(reply)) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
BENCHMARK(BM_RelayLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();
