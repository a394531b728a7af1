/*
 * Cuts the rows into bands that the caller and pool threads claim from an atomic counter, then
 * waits until the finished bands reach the total. Small work runs directly on the calling thread.
 */
#include "render/GlassWarpRows.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace pixoranda::AnnotationRenderer::detail {

namespace {

// Below this many pixels a band is not worth handing to another thread.
constexpr long long pixelsPerBand = 1 << 14;

struct Bands {
    std::function<void(int, int)> body;
    int rows = 0;
    int count = 0;
    std::atomic<int> next { 0 };
    std::mutex lock;
    std::condition_variable finished;
    int done = 0;

    // Runs bands until none is left to claim.
    void work()
    {
        for (int band = next.fetch_add(1); band < count; band = next.fetch_add(1)) {
            // 100 rows in 3 bands give 0–33, 33–66 and 66–100: no gap or overlap.
            body(int((long long)rows * band / count), int((long long)rows * (band + 1) / count));
            const std::lock_guard guard(lock);
            if (++done == count)
                finished.notify_all();
        }
    }
};

}

void forEachRowBand(int rows, long long pixelsPerRow, const std::function<void(int, int)>& body)
{
    if (rows <= 0)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    const long long pixels = (long long)rows * std::max(1LL, pixelsPerRow);
    // A 400 × 400 lens has pixels for 9 bands; a 90 × 90 one gets 0 and stays on this thread.
    const int wanted = int(std::min<long long>({ (long long)rows, pixels / pixelsPerBand,
        (long long)std::max(1, pool->maxThreadCount()) * 2 }));
    if (wanted <= 1) {
        body(0, rows);
        return;
    }
    // Shared ownership lets a helper start after this function has returned: it finds no band left
    // and never calls body, whose captured references may be gone.
    auto bands = std::make_shared<Bands>();
    bands->body = body;
    bands->rows = rows;
    bands->count = wanted;
    const int helpers = std::min(wanted - 1, pool->maxThreadCount());
    for (int i = 0; i < helpers; ++i)
        pool->start([bands] { bands->work(); });
    bands->work();
    std::unique_lock guard(bands->lock);
    bands->finished.wait(guard, [&] { return bands->done == bands->count; });
}

}
