/*
 * Runs queued file looks on a small pool of threads that share one job queue and one list of
 * results under m_mutex. look() queues a job and makes sure something will take it; a worker pops
 * it, reads and decodes the file with the mutex released, stores the result and then calls the
 * hook. The owner collects results with takeFinished(). With several workers, results can arrive
 * in another order than the jobs were queued, so the id is what matches them.
 */
#include "history/ScreenshotLooks.h"

#include "history/FileStamp.h"

#include "history/ScreenshotLibrary.h"
#include "platform/ThreadStart.h"
#include "render/AnnotationRenderer.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace pixoranda {

ScreenshotLooks::ScreenshotLooks(int threads, Decode decode, std::function<void()> finished, std::chrono::milliseconds idleExit)
    : m_maxThreads(std::max(threads, 1))
    , m_idleExit(idleExit)
    , m_decode(std::move(decode))
    , m_finishedHook(std::move(finished))
{
}

ScreenshotLooks::~ScreenshotLooks()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    // Joining happens without the mutex, because each worker needs it once more to see m_stopping
    // and leave.
    m_wake.notify_all();
    for (Worker& worker : m_workers)
        worker.thread.join();
}

void ScreenshotLooks::look(std::uint64_t id, const QString& path, std::int64_t size)
{
    bool started = true;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({ id, path, size });
        started = startWorkerIfNeeded();
    }
    if (!started) {
        // The hook then runs on the calling thread, before look() returns.
        lookHere();
        return;
    }
    m_wake.notify_one();
}

bool ScreenshotLooks::startWorkerIfNeeded()
{
    // A woken worker counts as waiting until it has the mutex again, and its job stays queued just
    // as long, so the two numbers compare fairly: two jobs with one waiting worker call for
    // another thread, one job does not.
    if (qsizetype(m_jobs.size()) <= m_waiting)
        return true;
    // Workers that ended touch nothing of this object once they cleared their place under the
    // lock: joining them only waits for their threads to finish.
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.ended)
            return false;
        worker.thread.join();
        return true;
    });
    if (int(m_workers.size()) >= m_maxThreads)
        return true;
    Worker& worker = m_workers.emplace_back();
    try {
        worker.thread = startThread([this, &worker] { run(worker); });
    } catch (const std::system_error&) {
        // Fewer threads this time; with none at all nobody would ever take the job.
        m_workers.pop_back();
        return !m_workers.empty();
    }
    return true;
}

void ScreenshotLooks::lookHere()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping || m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        finish(job);
    }
}

void ScreenshotLooks::finish(const Job& job)
{
    Look seen = lookAt(job.path, job.size);
    {
        std::lock_guard lock(m_mutex);
        m_finished.emplace_back(job.id, std::move(seen));
    }
    // Called with the mutex released, so the hook may itself call takeFinished().
    if (m_finishedHook)
        m_finishedHook();
}

int ScreenshotLooks::runningThreads()
{
    std::lock_guard lock(m_mutex);
    return int(std::ranges::count(m_workers, false, &Worker::ended));
}

std::vector<std::pair<std::uint64_t, ScreenshotLooks::Look>> ScreenshotLooks::takeFinished()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_finished, {});
}

void ScreenshotLooks::run(Worker& self)
{
    pthread_setname_np(pthread_self(), "ScreenshotLooks");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            m_wake.wait_for(lock, m_idleExit, [this] { return m_stopping || !m_jobs.empty(); });
            --m_waiting;
            // The state decides, not the timeout: a job queued just as the wait ran out is still
            // taken. Setting `ended` under the same lock keeps look() from counting on a worker
            // that is leaving.
            if (m_stopping || m_jobs.empty()) {
                self.ended = true;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        finish(job);
    }
}

ScreenshotLooks::Look ScreenshotLooks::lookAt(const QString& path, std::int64_t size)
{
    Look result;
    // Stamped before reading, so a file changed meanwhile carries the older stamp.
    if (const std::optional<FileStamp> stamp = fileStamp(path)) {
        result.size = stamp->size;
        result.modified = stamp->modified;
    }
    result.data = readFile(path, size, result.error);
    if (!result.data)
        return result;
    // Workers call m_decode without a lock, possibly several at once. If it fails, the bytes are
    // still returned.
    if (std::optional<QImage> decoded = m_decode(*result.data))
        result.picture = AnnotationRenderer::downscale(*decoded, ScreenshotLibrary::largeThumbnail, 1).image;
    return result;
}

std::optional<QByteArray> ScreenshotLooks::readFile(const QString& path, std::int64_t size, QString& error)
{
    ++m_filesRead;
    // Read from the descriptor that was checked: the name is never opened again, so nothing can be
    // swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes a symbolic link fail here; O_NONBLOCK keeps a FIFO from blocking the open,
    // so that fstat can refuse it.
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    // The smaller size wins: asked for 1000 bytes of a file now 1500 long, it reads 1000.
    QByteArray data(qsizetype(std::min<std::int64_t>(info.st_size, size)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        // The file shrank after fstat; the truncate below drops the unfilled tail.
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    data.truncate(done);
    return data;
}

}
