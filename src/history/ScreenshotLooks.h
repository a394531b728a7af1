#pragma once
#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace pixoranda {

// Reads and decodes the files the screenshot monitor is about to import, on a few threads of their
// own, in the order they were asked for. A burst of large screenshots (a restored backup, a sync
// client) would otherwise be decoded all at once: a 5120 × 2880 picture takes 59 MB decoded.
//
// The threads start when there is a file to look at and end once none has come for `idleExit`: a
// tray application that sits idle keeps none of them. When no thread can be started at all, the
// caller of `look` reads and decodes the file itself.
class ScreenshotLooks final {
public:
    // What reading a file gave, for the size and time it had when the read began.
    struct Look {
        std::int64_t size = -1;
        std::int64_t modified = 0; // nanoseconds
        std::optional<QByteArray> data;
        QString error;             // when the file could not be read
        // The picture, reduced to the size of the largest thumbnail: the whole one is dropped as soon
        // as it proved to decode. Null when it did not decode.
        QImage picture;
    };
    using Decode = std::function<std::optional<QImage>(const QByteArray&)>;

    // Idle looking threads end as an idle serial queue's thread does.
    static constexpr std::chrono::milliseconds defaultIdleExit = SerialQueue::defaultIdleExit;

    // `finished` is called on a looking thread after each look. At most `threads` run at once.
    ScreenshotLooks(int threads, Decode decode, std::function<void()> finished, std::chrono::milliseconds idleExit = defaultIdleExit);
    ~ScreenshotLooks(); // finishes the looks running, drops those not begun
    ScreenshotLooks(const ScreenshotLooks&) = delete;
    ScreenshotLooks& operator=(const ScreenshotLooks&) = delete;

    // Queues a look at the file; `id` names it among the finished ones.
    void look(std::uint64_t id, const QString& path, std::int64_t size);
    std::vector<std::pair<std::uint64_t, Look>> takeFinished();
    int filesRead() const { return m_filesRead.load(); }
    int runningThreads();

private:
    struct Job {
        std::uint64_t id = 0;
        QString path;
        std::int64_t size = 0;
    };
    struct Worker {
        std::thread thread;
        bool ended = false; // it has left its loop for good; guarded by m_mutex
    };
    // With m_mutex held; false when the job has no thread to take it, for none could be started.
    bool startWorkerIfNeeded();
    void run(Worker& self);
    void lookHere(); // the queued looks, on the calling thread, while no worker could be started
    void finish(const Job& job);
    Look lookAt(const QString& path, std::int64_t size);
    std::optional<QByteArray> readFile(const QString& path, std::int64_t size, QString& error);

    int m_maxThreads;
    std::chrono::milliseconds m_idleExit;
    Decode m_decode;
    std::function<void()> m_finishedHook;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::pair<std::uint64_t, Look>> m_finished;
    bool m_stopping = false;
    int m_waiting = 0; // threads waiting for a job
    std::atomic<int> m_filesRead { 0 };
    std::list<Worker> m_workers; // a list, so that a worker's place stays put while others come and go
};

}
