#pragma once
#include "mcp/MCPOperations.h"

#include <benchmark/benchmark.h>

namespace pixoranda::bench {

// Applies the list to a fresh copy of `start` in every run, after one checked run: a benchmark
// whose operations fail would only time error sentences.
inline void applyEveryRun(benchmark::State& state, const MCPOperations& operations, const Json& list, const EditState& start)
{
    EditState checked = start;
    for (const MCPOperationResult& result : operations.apply(list.get_ref<const Json::array_t&>(), checked))
        if (!result.ok) {
            state.SkipWithError(result.message.value_or("an operation failed").c_str());
            return;
        }
    for (auto _ : state) {
        EditState edited = start;
        auto results = operations.apply(list.get_ref<const Json::array_t&>(), edited);
        benchmark::DoNotOptimize(results);
    }
}

}
