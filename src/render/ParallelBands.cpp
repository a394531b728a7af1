#include "render/ParallelBands.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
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

// Worker threads that live for the whole process, so that each large drawing step does not pay
// for starting and stopping a dozen threads.
class Workers {
public:
    static Workers& shared()
    {
        static Workers* workers = new Workers(coreCount() - 1); // never destroyed: no join at exit
        return *workers;
    }

    // Wakes only as many workers as the job has chunks beyond the caller's: a small job on a busy
    // machine should not cost a dozen wake-ups and context switches.
    void post(const std::shared_ptr<Job>& job, int helpers)
    {
        {
            std::lock_guard guard(m_lock);
            m_jobs.push_back(job);
        }
        for (int i = 0; i < helpers; ++i)
            m_wake.notify_one();
    }

    int count() const { return int(m_threads.size()); }

private:
    explicit Workers(int count)
    {
        for (int i = 0; i < count; ++i) {
            try {
                m_threads.emplace_back([this] { loop(); });
            } catch (const std::system_error&) {
                break; // fewer helpers; callers still do all their chunks themselves if need be
            }
        }
    }

    void loop()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [this] { return !m_jobs.empty(); });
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

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::vector<std::thread> m_threads;
};

}

void forEachChunk(int count, int minimumPerChunk, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    Workers& workers = Workers::shared();
    const int chunks = std::clamp(count / std::max(1, minimumPerChunk), 1, workers.count() + 1);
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
