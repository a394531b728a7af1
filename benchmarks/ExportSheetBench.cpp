#include "EditorBenchDesktop.h"
#include "export/ExportEncoder.h"
#include "inspector/ExportSheet.h"
#include "support/RichRecipe.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <string>

using namespace pixoranda;

namespace {

// What Save writes from the sheet at the default options: the rich recipe rendered over the 5K
// shot with its canvas marks, at the shot's density, then encoded.
void exportDressed(benchmark::State& state, ExportFormat format)
{
    ExportOptions options;
    options.format = format;
    const OutputRecipe recipe = test::richRecipe();
    (void)test::richShot(); // decoded before the clock runs: a single slow iteration would time the decode
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> data = encodeExport(test::richShot(), recipe, options, test::richScale);
        bytes = data ? data->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0)
        state.SkipWithError("encoding failed");
    state.counters["bytes"] = double(bytes);
}

}

// BM_ExportDressed5K/png, …/jpeg, …: one benchmark per format, named by its raw value.
[[maybe_unused]] static const bool exportDressedRegistered = [] {
    for (const auto& [format, raw] : exportFormatNames)
        benchmark::RegisterBenchmark(("BM_ExportDressed5K/" + std::string(raw)).c_str(),
            [format = format](benchmark::State& state) { exportDressed(state, format); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    return true;
}();

// The sheet appearing over a 5K window with the rich marks: the full output rendered, the
// thumbnail, the layout and one paint, all on the GUI thread.
static void BM_ExportSheetOpen5K(benchmark::State& state)
{
    bench::BenchDesktop desktop;
    EditorModel model(bench::capture5K(), test::richRecipe().style, desktop.platform());
    model.commitAnnotations(test::richRecipe().annotations);
    model.openExport();
    QImage canvas(ExportSheet::sheetWidth, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ExportSheet sheet(model, nullptr);
        sheet.show();
        canvas.fill(Qt::transparent);
        sheet.render(&canvas);
        benchmark::DoNotOptimize(sheet.thumbnail());
    }
}
BENCHMARK(BM_ExportSheetOpen5K)->Unit(benchmark::kMillisecond)->UseRealTime();
