/*
 * Measures applying JSON operations to an edit state, from a plain batch of marks to a whole edit
 * with its render and preview. The benchmarks start from one shared capture, built on first use,
 * or from a copy of it. Operation lists are made before timing starts. The loops written out here
 * give each pass a fresh copy of the state, because apply changes it in place.
 */
#include "mcp/MCPContent.h"
#include "BenchDocuments.h"
#include "OperationBatches.h"
#include "mcp/MCPOperations.h"
#include "mcp/MCPSessionStore.h"
#include "support/RichRecipe.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace pixoranda;

namespace {

// The 5K shot with 300 interface elements laid out as a grid of buttons.
std::shared_ptr<const Capture> elementCapture()
{
    static const std::shared_ptr<const Capture> capture = [] {
        Capture made = test::richDisplayCapture();
        made.elements = bench::buttonGrid();
        return std::make_shared<const Capture>(std::move(made));
    }();
    return capture;
}

// `count` operations: boxes, circles, highlights, arrows and steps, on elements and on rects.
Json markOperations(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        // 37 shares no factor with 300, so no element repeats within a batch of up to 300: i = 8
        // gives 296 and i = 9 wraps round to 33.
        const int element = (i * 37) % 300;
        // Each rect moves 40 right and 20 down. At i = 99, the end of the largest batch, it starts
        // at 4160, 2280 and ends at 4560, 2440, still within 5120 × 2880.
        const Json rect = Json::array({ 200 + i * 40, 300 + i * 20, 400, 160 });
        switch (i % 5) {
        case 0:
            list.push_back({ { "op", "box" }, { "target", { { "element", element } } }, { "color", "red" } });
            break;
        case 1:
            list.push_back({ { "op", "circle" }, { "rect", rect }, { "weight", "large" } });
            break;
        case 2:
            list.push_back({ { "op", "highlight" }, { "target", { { "element", element } } } });
            break;
        case 3:
            // Arrows come at i = 3, 8, 13 and so on, so odd and even alternate: the first is
            // straight, the second curved.
            list.push_back({ { "op", "arrow" }, { "from", { { "rect", rect } } }, { "to", { { "element", element } } },
                { "curved", i % 2 == 0 } });
            break;
        default:
            list.push_back({ { "op", "step" }, { "at", { { "element", element } } }, { "color", "#FF8800" } });
        }
    }
    return list;
}

EditState initialState()
{
    FrameStyle style;
    style.autoBalance = false;
    return EditState::initial(*elementCapture(), style);
}

void applyBatch(benchmark::State& state, int count)
{
    MCPOperations operations;
    operations.capture = elementCapture();
    const Json list = markOperations(count);
    const EditState start = initialState();
    for (auto _ : state) {
        // Applying to one state again and again would pile up marks and make later passes differ
        // from the first. The copy sits inside the timed loop, so its cost counts.
        EditState edited = start;
        // get_ref lends the list's own array without copying it, and throws if the value is not an
        // array.
        auto results = operations.apply(list.get_ref<const Json::array_t&>(), edited);
        benchmark::DoNotOptimize(results);
    }
}

}

static void BM_ApplyOperations20Marks(benchmark::State& state) { applyBatch(state, 20); }
BENCHMARK(BM_ApplyOperations20Marks)->Unit(benchmark::kMicrosecond);

static void BM_ApplyOperations100(benchmark::State& state) { applyBatch(state, 100); }
BENCHMARK(BM_ApplyOperations100)->Unit(benchmark::kMicrosecond);

// The whole road of a small edit with a preview: the batch, the render and the preview's encoding.
static void BM_ApplyOperations20Marks5KSmallPreview(benchmark::State& state)
{
    MCPSessionStore store;
    MCPOperations operations;
    operations.capture = elementCapture();
    const Json list = markOperations(20);
    MCPSession session = store.create(elementCapture(), initialState().style);
    for (auto _ : state) {
        EditState edited = session.revision()->state;
        operations.apply(list.get_ref<const Json::array_t&>(), edited);
        // The new revision goes onto a copy, so session keeps its current revision and each pass
        // edits the same state.
        MCPSession changed = session;
        changed.addRevision(std::move(edited), "20 operations", store.now());
        const QImage picture = changed.render(*changed.revision());
        auto preview = imageContent(picture, 800);
        benchmark::DoNotOptimize(preview);
    }
}
// Real time also covers work done on other threads, which the processor time of this thread would
// leave out.
BENCHMARK(BM_ApplyOperations20Marks5KSmallPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every whole-picture setting once, with the privacy cover over 50 regions, without rendering.
static void BM_WholePictureOperations(benchmark::State& state)
{
    static const std::shared_ptr<const Capture> capture = [] {
        // Copied first, so the regions added below do not reach the capture the other benchmarks
        // share.
        Capture made = *elementCapture();
        // Ten columns by five rows: the last region, i = 49, spans 0.86 to 0.92 across and 0.77 to
        // 0.79 down.
        for (int i = 0; i < 50; ++i)
            made.sensitive.push_back({ .kind = SensitiveRegion::Kind::email,
                .frame = Rect(0.05 + (i % 10) * 0.09, 0.05 + (i / 10) * 0.18, 0.06, 0.02) });
        return std::make_shared<const Capture>(std::move(made));
    }();
    MCPOperations operations;
    operations.capture = capture;
    const Json list = Json::parse(R"([
        {"op": "background", "preset": "Mint"}, {"op": "padding", "value": "large"},
        {"op": "shadow", "amount": 40}, {"op": "window_frame", "value": "off"},
        {"op": "crop", "target": {"rect": [400, 300, 3000, 1800]}, "margin": 20},
        {"op": "device", "value": "laptop"}, {"op": "mockup_3d", "tilt": 10, "angle": -20},
        {"op": "position", "x": 12, "y": -8}, {"op": "hide_sensitive"}])");
    // Unlike initialState(), this leaves autoBalance at the default of FrameStyle.
    bench::applyEveryRun(state, operations, list, EditState::initial(*capture, FrameStyle {}));
}
BENCHMARK(BM_WholePictureOperations)->Unit(benchmark::kMicrosecond);
