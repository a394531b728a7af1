/*
 * Times folding 1000 rectangles into one union, starting from the null rectangle, while counting
 * those that intersect the first.
 */
#include "model/Geometry.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace pixoranda;

// Hit tests and layout unite and intersect many rectangles per pointer move.
static void BM_RectUnionIntersection(benchmark::State& state)
{
    std::vector<Rect> rects;
    // The third value falls from 40 to -38: at i % 7 == 4 it is 40 - 52 = -12, so negative sizes
    // are covered too.
    for (int i = 0; i < 1000; ++i)
        rects.emplace_back(i % 37 * 10.0, i % 23 * 12.0, 40 - i % 7 * 13.0, 30.0);
    for (auto _ : state) {
        Rect all = Rect::null();
        int hits = 0;
        for (const Rect& r : rects) {
            all = all.united(r);
            hits += r.intersects(rects.front());
        }
        benchmark::DoNotOptimize(all);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RectUnionIntersection);
