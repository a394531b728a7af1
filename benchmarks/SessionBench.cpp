#include "mcp/MCPSessionStore.h"
#include "support/RichRecipe.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace pixoranda;

namespace {

// The 5K shot as a display capture of 2560 × 1440 points, with as many interface elements as
// the accessibility walk may bring.
std::shared_ptr<const Capture> richCapture()
{
    static const std::shared_ptr<const Capture> capture = [] {
        Capture made = test::richDisplayCapture();
        made.elements.resize(8000);
        for (int i = 0; i < 8000; ++i) {
            made.elements[size_t(i)].id = i;
            made.elements[size_t(i)].role = QStringLiteral("AXButton");
            made.elements[size_t(i)].title = QStringLiteral("Element %1").arg(i);
        }
        return std::make_shared<const Capture>(std::move(made));
    }();
    return capture;
}

// The rich recipe as an agent's document state.
EditState richState()
{
    const OutputRecipe recipe = test::richRecipe();
    EditState state;
    state.annotations = recipe.annotations;
    for (Annotation mark : recipe.canvasMarks) {
        mark.onCanvas = true;
        state.annotations.push_back(mark);
    }
    state.style = recipe.style;
    state.style.autoBalance = false;
    state.mockup = recipe.mockup;
    return state;
}

MCPSession richSession(MCPSessionStore& store)
{
    MCPSession session = store.create(richCapture(), richState().style);
    session.addRevision(richState(), "20 operation(s)", store.now());
    store.sessions[session.id] = session;
    return session;
}

}

// The renderer's parallel steps run on worker threads: the CPU time is the whole process's.
static void BM_SessionRender5K(benchmark::State& state)
{
    MCPSessionStore store;
    const MCPSession session = richSession(store);
    session.render(*session.revision()); // first-use costs outside the loop
    for (auto _ : state)
        benchmark::DoNotOptimize(session.render(*session.revision()));
}
BENCHMARK(BM_SessionRender5K)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

static void BM_SessionRenderCached(benchmark::State& state)
{
    MCPSessionStore store;
    const MCPSession session = richSession(store);
    store.render(session, *session.revision());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.render(session, *session.revision()));
}
BENCHMARK(BM_SessionRenderCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 31st session: the least recently used of thirty goes first.
static void BM_SessionStoreCreate(benchmark::State& state)
{
    MCPSessionStore store;
    const FrameStyle style;
    for (int i = 0; i < 30; ++i)
        store.create(richCapture(), style);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.create(richCapture(), style).id);
}
BENCHMARK(BM_SessionStoreCreate)->Unit(benchmark::kMicrosecond);

// What one operations batch does to the store: look the session up, copy it, add a revision of
// 100 marks and store it back.
static void BM_SessionAddRevision(benchmark::State& state)
{
    MCPSessionStore store;
    const std::string id = store.create(richCapture(), FrameStyle()).id;
    EditState marks;
    Annotation box;
    box.kind = AnnotationKind::box;
    box.frame = Rect(0.1, 0.1, 0.2, 0.2);
    marks.annotations.assign(100, box);
    MCPSession seeded = *store.session(id);
    seeded.addRevision(marks, "100 operation(s)", store.now());
    store.sessions[id] = seeded;
    for (auto _ : state) {
        MCPSession session = *store.session(id);
        EditState next = session.revision()->state;
        next.phoneScroll = 0.5;
        session.addRevision(std::move(next), "1 operation(s)", store.now());
        store.sessions[id] = std::move(session);
        state.PauseTiming();
        // Keep the list from growing across iterations.
        store.sessions[id].revisions.pop_back();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SessionAddRevision)->Unit(benchmark::kMicrosecond);
