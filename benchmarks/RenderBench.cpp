#include "render/AnnotationRenderer.h"
#include "support/RichRecipe.h"

#include <benchmark/benchmark.h>

using namespace pixoranda;

// A finished image as every caller makes it: the render, then the marks on the canvas.
static QImage finishedImage(const QImage& shot, const OutputRecipe& recipe, double scale)
{
    const QImage output = AnnotationRenderer::render(shot, recipe, scale);
    return AnnotationRenderer::overlayCanvasMarks(output, recipe.canvasMarks, scale);
}

static void runRich(benchmark::State& state, const QImage& shot, double scale, bool tilted)
{
    const OutputRecipe recipe = test::richRecipe(tilted);
    finishedImage(shot, recipe, scale); // first-use costs (fonts, the backdrop's gradients) outside the loop
    for (auto _ : state)
        benchmark::DoNotOptimize(finishedImage(shot, recipe, scale));
}

// The 5K shot at scale 2 with the shared rich recipe: the final clipboard copy and the export.
static void BM_RenderRich5K(benchmark::State& state) { runRich(state, test::richShot(), test::richScale, false); }
BENCHMARK(BM_RenderRich5K)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RenderRich5KTilted(benchmark::State& state) { runRich(state, test::richShot(), test::richScale, true); }
BENCHMARK(BM_RenderRich5KTilted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor's shown image after each edit: the capture reduced to 2000 pixels on its long side.
static void BM_RenderPreview(benchmark::State& state)
{
    const AnnotationRenderer::Downscaled preview = AnnotationRenderer::downscale(test::richShot(), 2000, test::richScale);
    runRich(state, preview.image, preview.scale, false);
}
BENCHMARK(BM_RenderPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first step alone: the marks flattened onto the 5K shot.
static void BM_RenderFlattenRich5K(benchmark::State& state)
{
    const OutputRecipe recipe = test::richRecipe();
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::flatten(test::richShot(), recipe.annotations, std::nullopt, std::nullopt, test::richScale));
}
BENCHMARK(BM_RenderFlattenRich5K)->Unit(benchmark::kMillisecond)->UseRealTime();
