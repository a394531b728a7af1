/*
 * Times the compression of one 5K picture into five export formats, and into PNG by two different
 * writers. The format benchmarks share a helper that differs between them only in the format it
 * sets, while the PNG ones call their writers directly. Each reports the size of its last output
 * beside the time, so speed can be weighed against compression.
 */
#include "BenchDocuments.h"
#include "export/ExportEncoder.h"
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <benchmark/benchmark.h>

using namespace pixoranda;
using pixoranda::bench::shot5K;

namespace {

// One export of a rendered 5K picture at the default options (quality 85, transparency kept).
void encode(benchmark::State& state, ExportFormat format)
{
    ExportOptions options;
    options.format = format;
    // Fetched before the loop, so that getting the picture is not part of the measured time.
    const QImage& image = shot5K();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> data = encodeExport(image, options, 2);
        // A failed encoding counts as 0 bytes. The value is overwritten each round, so the check
        // after the loop judges the last one.
        bytes = data ? data->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0)
        state.SkipWithError("encoding failed");
    state.counters["bytes"] = double(bytes);
}

}

static void BM_EncodeJpeg5K(benchmark::State& state) { encode(state, ExportFormat::jpeg); }
BENCHMARK(BM_EncodeJpeg5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_EncodeWebp5K(benchmark::State& state) { encode(state, ExportFormat::webp); }
BENCHMARK(BM_EncodeWebp5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_EncodeAvif5K(benchmark::State& state) { encode(state, ExportFormat::avif); }
BENCHMARK(BM_EncodeAvif5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_EncodeHeic5K(benchmark::State& state) { encode(state, ExportFormat::heic); }
BENCHMARK(BM_EncodeHeic5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_EncodeGif5K(benchmark::State& state) { encode(state, ExportFormat::gif); }
BENCHMARK(BM_EncodeGif5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every clipboard copy, history entry and PNG export of a 5K screenshot pays for this.
static void BM_PngWriter5K(benchmark::State& state)
{
    const QImage& image = shot5K();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // An empty result shows up as a bytes counter of 0.
        const std::optional<QByteArray> png = PngWriter::encode(image, 144);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngWriter5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// Qt's own PNG writer at its defaults: the yardstick for the writer above.
static void BM_QtPng5K(benchmark::State& state)
{
    const QImage& image = shot5K();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // A new array each round starts the output empty, so its growth is timed along with the
        // compression.
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        // The writer is a temporary, destroyed at the end of this statement and so before the size
        // is read.
        QImageWriter(&buffer, "png").write(image);
        bytes = data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QtPng5K)->Unit(benchmark::kMillisecond)->UseRealTime();
