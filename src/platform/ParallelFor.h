#pragma once
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace pixoranda {

// Runs body(state, i) for every i in [0, count) on up to one thread per core, each thread with
// its own State for scratch memory. The calling thread works too, so a thread that cannot be
// started only makes the call slower.
template <typename State, typename Body>
void parallelFor(int count, const Body& body)
{
    if (count <= 0)
        return;
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, count);
    std::atomic<int> next = 0;
    const auto work = [&] {
        State state;
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(state, i);
    };
    std::vector<std::jthread> pool;
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
}

// For bodies that need no scratch memory of their own.
struct NoState { };

}
