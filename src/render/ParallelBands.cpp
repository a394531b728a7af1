#include "render/ParallelBands.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pixoranda {

namespace {

constexpr int rowsPerBand = 48;

int coreCount() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// One job of forEachChunk: its chunks are taken one at a time by whoever is free, the calling
// thread included, so a job always finishes even when every worker is busy (or the caller is a
// worker itself, running a job inside a job).
struct Job {
    const std::function<void(int)>* run;
    int chunks;
    std::atomic<int> next = 0;
    std::atomic<int> done = 0;
    std::mutex lock;
    std::condition_variable finished;

    // Runs chunks until none is left; true when this call ran the last one to finish.
    bool work()
    {
        bool last = false;
        for (int chunk; (chunk = next.fetch_add(1)) < chunks;) {
            (*run)(chunk);
            last = done.fetch_add(1) + 1 == chunks;
        }
        return last;
    }
};

// Worker threads for the drawing steps, up to one fewer than the cores. They start with the first
// job that wants them and stay while drawing goes on, so that each large step does not pay for
// starting a dozen threads; once no job has come for `idleExit` they end, so an idle tray
// application keeps none of them.
class Workers {
public:
    static constexpr std::chrono::milliseconds idleExit { 5000 };

    static Workers& shared()
    {
        static Workers* workers = new Workers(coreCount() - 1); // never destroyed: no join at exit
        return *workers;
    }

    // Wakes only as many workers as the job has chunks beyond the caller's, starting threads when
    // too few are waiting: a small job on a busy machine should not cost a dozen wake-ups and
    // context switches.
    void post(const std::shared_ptr<Job>& job, int helpers)
    {
        int wake = 0;
        {
            std::lock_guard guard(m_lock);
            m_jobs.push_back(job);
            wake = std::min(helpers, m_waiting);
            for (int more = std::min(helpers - wake, m_capacity - m_alive); more > 0; --more) {
                try {
                    std::thread([this] { loop(); }).detach();
                    ++m_alive;
                } catch (const std::system_error&) {
                    break; // fewer helpers; callers still do all their chunks themselves if need be
                }
            }
        }
        for (int i = 0; i < wake; ++i)
            m_wake.notify_one();
    }

    int capacity() const { return m_capacity; }

private:
    explicit Workers(int capacity)
        : m_capacity(std::max(0, capacity))
    {
    }

    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock guard(m_lock);
                ++m_waiting;
                const bool hasJob = m_wake.wait_for(guard, idleExit, [this] { return !m_jobs.empty(); });
                --m_waiting;
                if (!hasJob) {
                    --m_alive;
                    return;
                }
                job = m_jobs.front();
                if (job->next.load() >= job->chunks - 1) // this worker takes the last chunk, or none
                    m_jobs.pop_front();
            }
            if (job->work()) {
                std::lock_guard guard(job->lock);
                job->finished.notify_all();
            }
        }
    }

    const int m_capacity;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    int m_alive = 0; // guarded by m_lock
    int m_waiting = 0; // threads waiting for a job; guarded by m_lock
};

}

void forEachChunk(int count, int minimumPerChunk, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    Workers& workers = Workers::shared();
    const int chunks = std::clamp(count / std::max(1, minimumPerChunk), 1, workers.capacity() + 1);
    const std::function<void(int)> run = [&](int chunk) {
        body(int(qint64(count) * chunk / chunks), int(qint64(count) * (chunk + 1) / chunks));
    };
    if (chunks == 1) {
        run(0);
        return;
    }
    auto job = std::make_shared<Job>();
    job->run = &run;
    job->chunks = chunks;
    workers.post(job, chunks - 1);
    job->work();
    // Qt's raster engine cuts a large fill into parts for its global thread pool and waits for
    // them, unless it runs on a thread of that pool. A task of the pool (a save, a copy) that
    // waited here for the bands would keep its thread from their fills: with every thread of the
    // pool waiting so (the only one, on a machine with one core), nothing would move again. The
    // wait hands the thread back to the pool.
    QThreadPool* const qtPool = QThreadPool::globalInstance();
    const bool inQtPool = qtPool->contains(QThread::currentThread());
    if (inQtPool)
        qtPool->releaseThread();
    {
        std::unique_lock guard(job->lock);
        job->finished.wait(guard, [&] { return job->done.load() == chunks; });
    }
    if (inQtPool)
        qtPool->reserveThread();
}

void paintInBands(QImage& image, int top, int bottom, const std::function<void(QPainter&)>& paint)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, image.height());
    if (image.isNull() || bottom <= top)
        return;
    uchar* const bits = image.bits(); // detaches once, here, not in every band
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const QImage::Format format = image.format();
    forEachChunk(bottom - top, rowsPerBand, [&](int begin, int end) {
        const int bandTop = top + begin;
        // A view of the band's rows: its own object, so each thread paints on its own image.
        QImage band(bits + stride * bandTop, width, end - begin, stride, format);
        QPainter painter(&band);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(0, -bandTop);
        paint(painter);
    });
}

}
