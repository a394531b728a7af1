#include "BenchDocuments.h"
#include "model/AnnotationHitTester.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

using namespace pixoranda;

// Runs on every pointer move over the canvas; text marks must be measured from the memo.
static void BM_TopmostAnnotation(benchmark::State& state)
{
    const std::vector<Annotation> marks = bench::busyDocument();
    const Point pointers[] = { { 0.97, 0.97 }, { 0.5, 0.01 }, { 0.3, 0.3 }, { 0.6, 0.7 } };
    size_t n = 0;
    for (auto _ : state) {
        const Annotation* hit = AnnotationHitTester::topmostAnnotation(marks, pointers[n++ % std::size(pointers)], 2560, 1600);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_TopmostAnnotation)->Unit(benchmark::kMicrosecond);
