/*
 * Times MCPOperations without the server around it, on a 5K capture with twenty buttons: wrapped
 * texts, another session placed as a picture, and one long pencil line. Each benchmark builds its
 * operations as JSON and applies them to a plain edit state. The capture is made once and shared
 * by all of them.
 */
#include "OperationBatches.h"
#include "mcp/MCPOperations.h"
#include "mcp/MCPSessionStore.h"
#include "support/RichRecipe.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace pixoranda;

namespace {

std::shared_ptr<const Capture> displayWithButtons()
{
    static const std::shared_ptr<const Capture> capture = [] {
        Capture made = test::richDisplayCapture();
        for (int i = 0; i < 20; ++i) {
            UIElementSnapshot element;
            element.id = i;
            element.role = QStringLiteral("AXButton");
            // Frames are fractions of the capture, in five columns and four rows. Button 7 is in
            // column 2 of row 1, at (0.41, 0.3); the last one ends at (0.85, 0.74), so all lie
            // inside the picture.
            element.frame = Rect(0.05 + (i % 5) * 0.18, 0.1 + (i / 5) * 0.2, 0.08, 0.04);
            made.elements.push_back(element);
        }
        return std::make_shared<const Capture>(std::move(made));
    }();
    return capture;
}

// Only auto-balance is switched off; the background stays as FrameStyle has it.
EditState plainStart(const Capture& capture)
{
    FrameStyle style;
    style.autoBalance = false;
    return EditState::initial(capture, style);
}

}

// Twenty labels that wrap, beside twenty buttons. Every run's texts are new, so each one is laid
// out afresh rather than found in the layout memo.
static void BM_TextOperations20(benchmark::State& state)
{
    MCPOperations operations;
    operations.capture = displayWithButtons();
    const EditState start = plainStart(*operations.capture);
    const char* positions[] { "above", "below", "left", "right" };
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json list = Json::array();
        for (int i = 0; i < 20; ++i)
            list.push_back({ { "op", "text" }, { "at", { { "element", i } } }, { "position", positions[i % 4] },
                { "max_width", 180 },
                { "text", "Run " + std::to_string(run) + ": this button saves the document and closes the window " + std::to_string(i) } });
        // The run number is part of each text, so it has to grow for the next run's texts to be
        // new.
        ++run;
        // A fresh copy for each run keeps the marks of earlier runs from piling up; the copy is
        // made off the clock.
        EditState edited = start;
        state.ResumeTiming();
        auto results = operations.apply(list.get_ref<const Json::array_t&>(), edited);
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(BM_TextOperations20)->Unit(benchmark::kMillisecond);

// Another 5K session placed as a picture: its render, the scale to 4000 pixels and the store.
static void BM_ImageOperationFromSession5K(benchmark::State& state)
{
    MCPSessionStore store;
    const MCPSession& other = store.create(displayWithButtons(), plainStart(*displayWithButtons()).style);
    MCPOperations operations;
    operations.capture = displayWithButtons();
    // Looks up the session that an image operation names by its shot_id and renders it; an unknown
    // id gives no picture. The store is captured by reference and has to outlive the operations.
    operations.renderSession = [&](const std::string& id) -> std::optional<QImage> {
        const MCPSession* session = store.session(id);
        return session ? std::optional(session->render(*session->revision())) : std::nullopt;
    };
    const Json list = Json::array({ { { "op", "image" }, { "shot_id", other.id }, { "width", 0.4 }, { "units", "fraction" } } });
    bench::applyEveryRun(state, operations, list, plainStart(*operations.capture));
}
BENCHMARK(BM_ImageOperationFromSession5K)->Unit(benchmark::kMillisecond)->UseRealTime();

// One free-hand line of 5,000 points in capture pixels.
static void BM_PencilOperation5000(benchmark::State& state)
{
    MCPOperations operations;
    operations.capture = displayWithButtons();
    // The points go 37 right and 53 down at a time and wrap, so x stays within 100 to 4899 and y
    // within 100 to 2699. Point 49 is at y = 2697 and point 50 at 150, a long jump back up. No two
    // points are the same.
    Json points = Json::array();
    for (int i = 0; i < 5000; ++i)
        points.push_back(Json::array({ 100 + (i * 37) % 4800, 100 + (i * 53) % 2600 }));
    const Json list = Json::array({ { { "op", "pencil" }, { "points", points }, { "color", "red" } } });
    bench::applyEveryRun(state, operations, list, plainStart(*operations.capture));
}
BENCHMARK(BM_PencilOperation5000)->Unit(benchmark::kMicrosecond);
