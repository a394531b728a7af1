#include "model/UIElementSnapshot.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

using namespace pixoranda;

namespace {

// A snapshot at the walk's limit: 8000 elements in three overlapping windows, each window a tree
// that splits its area into rows and columns of groups, controls and texts down to depth 7.
std::vector<UIElementSnapshot> fullSnapshot()
{
    static const char* roles[] { "AXGroup", "AXButton", "AXStaticText", "AXTextField", "AXImage", "AXCheckBox", "AXRow", "AXCell" };
    std::vector<UIElementSnapshot> elements;
    std::function<void(Rect, std::optional<int>, int, int)> add = [&](Rect frame, std::optional<int> parent, int layer, int depth) {
        if (elements.size() >= 8000)
            return;
        UIElementSnapshot e;
        e.id = int(elements.size());
        e.parent = parent;
        e.role = depth == 0 ? "AXWindow" : roles[(e.id * 7 + depth) % 8];
        e.title = QStringLiteral("Element %1").arg(e.id);
        e.frame = frame;
        e.layer = layer;
        e.depth = depth;
        elements.push_back(e);
        if (depth == 7)
            return;
        const int columns = 3;
        const double w = frame.width() / columns;
        for (int c = 0; c < columns; ++c)
            add(Rect(frame.minX() + c * w, frame.minY(), w, frame.height()).insetBy(w * 0.02, frame.height() * 0.02), e.id, layer, depth + 1);
    };
    for (int window = 0; window < 3; ++window)
        add(Rect(0.05 + window * 0.1, 0.05 + window * 0.08, 0.7, 0.75), std::nullopt, 3 - window, 0);
    return elements;
}

}

// The editor asks on every pointer move over the shot.
static void BM_ElementAtPoint(benchmark::State& state)
{
    const std::vector<UIElementSnapshot> elements = fullSnapshot();
    std::vector<Point> path;
    for (int i = 0; i < 256; ++i)
        path.push_back({ 0.02 + (i % 16) * 0.06, 0.02 + (i / 16) * 0.06 });
    size_t step = 0;
    for (auto _ : state) {
        const Point p = path[step++ % path.size()];
        benchmark::DoNotOptimize(UIElementSnapshot::elementAtPoint(elements, p, int(step % 3)));
    }
    state.counters["elements"] = double(elements.size());
}
BENCHMARK(BM_ElementAtPoint)->Unit(benchmark::kMicrosecond);
