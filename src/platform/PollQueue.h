#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pixoranda {

// A serial queue whose one thread also waits on file descriptors (epoll). Socket services queue
// their work on it and are told on the same thread when a descriptor is ready, so all their state
// lives on one thread without locks. Work queued from other threads wakes it through an eventfd.
class PollQueue final {
public:
    using Handler = std::function<void(std::uint32_t events)>;

    explicit PollQueue(std::string label);
    ~PollQueue(); // runs what is queued, then joins; descriptors still watched are not closed
    PollQueue(const PollQueue&) = delete;
    PollQueue& operator=(const PollQueue&) = delete;

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it; called from the queue itself it runs at once.
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    const std::string& label() const { return m_label; }

    // On the queue only. The handler is called with the epoll events (EPOLLIN, EPOLLOUT, EPOLLHUP,
    // EPOLLERR) whenever `fd` is ready for `events` (level-triggered). Unwatch before closing the
    // descriptor; a handler may unwatch itself.
    bool watch(int fd, std::uint32_t events, Handler handler);
    void setEvents(int fd, std::uint32_t events);
    void unwatch(int fd);

private:
    struct Watch {
        int fd;
        std::uint64_t token;
        std::shared_ptr<Handler> handler;
    };
    void run();
    void runQueuedTasks();

    std::string m_label;
    int m_epoll = -1;
    int m_wake = -1;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    // On the queue: what each descriptor is watched for. Events carry a token, not the descriptor,
    // so an event still pending for a closed descriptor never reaches a newer one with its number.
    std::map<int, Watch> m_watches;
    std::map<std::uint64_t, int> m_tokens;
    std::uint64_t m_nextToken = 1;
    std::thread m_thread;
};

}
