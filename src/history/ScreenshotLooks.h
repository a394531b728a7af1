#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace pixoranda {

// Reads and decodes the files the screenshot monitor is about to import, on a few threads of their
// own, in the order they were asked for. A burst of large screenshots (a restored backup, a sync
// client) would otherwise be decoded all at once: a 5120 × 2880 picture takes 59 MB decoded.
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

    // `finished` is called on a looking thread after each look.
    ScreenshotLooks(int threads, Decode decode, std::function<void()> finished);
    ~ScreenshotLooks(); // finishes the looks running, drops those not begun
    ScreenshotLooks(const ScreenshotLooks&) = delete;
    ScreenshotLooks& operator=(const ScreenshotLooks&) = delete;

    // Queues a look at the file; `id` names it among the finished ones.
    void look(std::uint64_t id, const QString& path, std::int64_t size);
    std::vector<std::pair<std::uint64_t, Look>> takeFinished();
    int filesRead() const { return m_filesRead.load(); }

private:
    struct Job {
        std::uint64_t id = 0;
        QString path;
        std::int64_t size = 0;
    };
    void run();
    Look lookAt(const QString& path, std::int64_t size);
    std::optional<QByteArray> readFile(const QString& path, std::int64_t size, QString& error);

    Decode m_decode;
    std::function<void()> m_finishedHook;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<std::pair<std::uint64_t, Look>> m_finished;
    bool m_stopping = false;
    std::atomic<int> m_filesRead { 0 };
    std::vector<std::thread> m_threads;
};

}
