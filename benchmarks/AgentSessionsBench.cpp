// What an assistant's sessions weigh: thirty 5K captures in the store, how long the oldest takes to
// come back for a preview, and the compact form against the PNG writer's quickest.
#include "BenchDocuments.h"
#include "mcp/CompactImage.h"
#include "mcp/MCPServer.h"
#include "platform/PngReader.h"
#include "platform/PngWriter.h"

#include <QElapsedTimer>
#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace pixoranda;

namespace {

// A display capture of the 5K picture with pixels of its own, as every real capture has.
Capture displayCapture5K()
{
    Capture capture;
    capture.image = bench::shot5K().copy();
    capture.rect = Rect(0, 0, 2560, 1440);
    capture.kind = Capture::Kind::display;
    capture.screenSize = Size(2560, 1440);
    return capture;
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

constexpr double mebibyte = 1 << 20;

}

// Thirty sessions of the 5K capture, each answered as the capture tool answers it: `held_mb` is
// what the store holds in pictures once the compactor has caught up; `oldest_extra_ms` is how much
// longer a preview of the oldest session takes than one of the newest (both rendered afresh).
static void BM_AgentSessionsHeld5K(benchmark::State& state)
{
    MCPSessionStore store;
    MCPServer server(store);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < MCPSessionStore::maxSessions; ++i) {
        const MCPSession& session = store.create(displayCapture5K(), FrameStyle());
        ids.push_back(session.id);
        benchmark::DoNotOptimize(MCPServer::captureResult(session, "Captured"));
    }
    store.finishCompacting();
    state.counters["held_mb"] = double(store.heldBytes()) / mebibyte;

    const Json newest { { "shot_id", ids.back() } };
    const Json oldest { { "shot_id", ids.front() } };
    double extra = 0;
    for (auto _ : state) {
        store.releaseRenders();
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(server.preview(newest));
        const double newestMs = elapsedMs(timer);
        timer.restart();
        benchmark::DoNotOptimize(server.preview(oldest));
        const double oldestMs = elapsedMs(timer);
        extra += oldestMs - newestMs;
        state.SetIterationTime(oldestMs / 1000);
        // Back to the newest being whole and the oldest compact.
        state.PauseTiming();
        store.releaseRenders();
        store.session(ids.back());
        store.finishCompacting();
        state.ResumeTiming();
    }
    state.counters["oldest_extra_ms"] = extra / double(state.iterations());
}
BENCHMARK(BM_AgentSessionsHeld5K)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

// Makes the 5K fixture compact and whole again in each run, with the form's size and the mean
// times of both steps as counters.
template <typename Compact, typename Restore>
void measureCompactForm(benchmark::State& state, const Compact& compact, const Restore& restore)
{
    const QImage& image = bench::shot5K();
    double compactMs = 0, restoreMs = 0, bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto compacted = compact(image);
        compactMs += elapsedMs(timer);
        timer.restart();
        const std::optional<QImage> whole = compacted ? restore(*compacted) : std::nullopt;
        restoreMs += elapsedMs(timer);
        if (!whole || *whole != image) {
            state.SkipWithError("the picture did not come back");
            return;
        }
        bytes = double(compacted->size());
    }
    state.counters["size_mb"] = bytes / mebibyte;
    state.counters["compact_ms"] = compactMs / double(state.iterations());
    state.counters["restore_ms"] = restoreMs / double(state.iterations());
}

}

// The compact form of the 5K capture: the time to make it on one thread, as the store's worker
// does, and to make the picture whole again on every core, as a tool waits for it.
static void BM_CompactImage5K(benchmark::State& state)
{
    measureCompactForm(
        state,
        [](const QImage& image) {
            // The form's size counted as the store counts it.
            struct Sized {
                CompactImage form;
                qsizetype size() const { return form.sizeInBytes(); }
            };
            std::optional<CompactImage> form = CompactImage::compact(image);
            return form ? std::optional<Sized>(Sized { std::move(*form) }) : std::nullopt;
        },
        [](const auto& sized) { return sized.form.restore(); });
}
BENCHMARK(BM_CompactImage5K)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The other candidate: the PNG writer at its quick level, read back by the quick PNG reader.
static void BM_CompactImageAsPng5K(benchmark::State& state)
{
    measureCompactForm(
        state, [](const QImage& image) { return PngWriter::encode(image, std::nullopt, PngWriter::Compression::quick); },
        [](const QByteArray& png) { return PngReader::decode(png, 1 << 15); });
}
BENCHMARK(BM_CompactImageAsPng5K)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
