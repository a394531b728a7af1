#pragma once
// Splitting large drawing across cores. Qt's raster painter draws on one thread, and a 5K canvas
// is 17 million pixels per full-size step; the pipeline cuts such steps into horizontal bands of
// rows, each drawn by its own painter on its own thread. A band is a view of the target's rows
// (no copy), and every band's painter is translated so callers draw in the target's coordinates:
// antialiasing, gradients and transforms come out exactly as in one pass.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pixoranda {

// Runs body(begin, end) over [0, count) in contiguous chunks on up to one thread per core; small
// jobs (fewer than `minimumPerChunk` items per chunk) use fewer chunks, down to the calling thread
// alone. Returns when every chunk is done.
void forEachChunk(int count, int minimumPerChunk, const std::function<void(int begin, int end)>& body);

// Calls paint for bands covering rows [top, bottom) of `image` (clamped to the image), each with a
// painter clipped to its band, antialiasing and smooth image transforms on. `image` must be
// premultiplied ARGB; it is detached first if shared.
void paintInBands(QImage& image, int top, int bottom, const std::function<void(QPainter&)>& paint);
inline void paintInBands(QImage& image, const std::function<void(QPainter&)>& paint)
{
    paintInBands(image, 0, image.height(), paint);
}

// A copy of `path` that shares nothing with it, for a band's painter. Qt makes a path's cached
// forms the first time a painter asks for them, unguarded, so painters on several threads must
// not fill one shared path.
inline QPainterPath ownCopy(const QPainterPath& path)
{
    QPainterPath own;
    own.setFillRule(path.fillRule());
    own.addPath(path);
    return own;
}

// Something made on a thread of Qt's global pool, whose threads fill in one piece where another
// thread's large fills are cut into parts for that pool and waited for, a cost that grows with the
// machine's load. One that no thread has begun by the time it is wanted is made by the caller, so
// `take` never waits for a pool that is busy with other work. `madeOnPool`, when given, is called
// on the pool's thread once a thing the pool made can be taken without waiting (never when the
// caller made it), so an owner can come back for it instead of waiting.
template <typename Made> struct PoolJob {
    std::function<Made()> make;
    std::atomic<bool> begun = false;
    std::mutex lock;
    std::condition_variable finished;
    std::optional<Made> made;

    static std::shared_ptr<PoolJob> start(std::function<Made()> make, std::function<void()> madeOnPool = {})
    {
        auto job = std::make_shared<PoolJob>();
        job->make = std::move(make);
        QThreadPool::globalInstance()->start([job, madeOnPool = std::move(madeOnPool)] {
            if (job->begun.exchange(true))
                return;
            Made made = job->make();
            {
                const std::lock_guard guard(job->lock);
                job->made = std::move(made);
                job->finished.notify_all();
            }
            if (madeOnPool)
                madeOnPool();
        });
        return job;
    }

    // Leaves it unmade unless a thread has begun it (then true); it is not taken then.
    bool abandon() { return begun.exchange(true); }

    Made take()
    {
        if (!begun.exchange(true))
            return make();
        std::unique_lock guard(lock);
        finished.wait(guard, [this] { return made.has_value(); });
        return std::move(*made);
    }
};

}
