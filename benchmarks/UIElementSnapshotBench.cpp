#include "BenchDocuments.h"
#include "model/UIElementSnapshot.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

using namespace pixoranda;

// The editor asks on every pointer move over the shot.
static void BM_ElementAtPoint(benchmark::State& state)
{
    const std::vector<UIElementSnapshot> elements = bench::fullSnapshot();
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
