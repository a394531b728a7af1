#include "export/SvgWriter.h"
#include "support/RichRecipe.h"

#include <benchmark/benchmark.h>

using namespace pixoranda;

namespace {

// One SVG export of the 5K shot with the rich recipe: the raster picture (render and PNG) and the
// elements of its vector marks.
void writeRich(benchmark::State& state, bool retina)
{
    const OutputRecipe recipe = test::richRecipe();
    ExportOptions options;
    options.format = ExportFormat::svg;
    options.retina = retina;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> svg = writeSVG(test::richShot(), recipe, options, test::richScale);
        bytes = svg ? svg->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0)
        state.SkipWithError("writing failed");
    state.counters["bytes"] = double(bytes);
}

}

static void BM_WriteSvgRich5K(benchmark::State& state) { writeRich(state, true); }
BENCHMARK(BM_WriteSvgRich5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_WriteSvgRich5KHalved(benchmark::State& state) { writeRich(state, false); }
BENCHMARK(BM_WriteSvgRich5KHalved)->Unit(benchmark::kMillisecond)->UseRealTime();

// The element writer alone, for the rich recipe's marks in the 5K pixel space.
static void BM_SvgElementsRich(benchmark::State& state)
{
    const OutputRecipe recipe = test::richRecipe();
    for (auto _ : state)
        benchmark::DoNotOptimize(svgElements(recipe.annotations, 5120, 2880, test::richScale));
}
BENCHMARK(BM_SvgElementsRich)->Unit(benchmark::kMicrosecond);
