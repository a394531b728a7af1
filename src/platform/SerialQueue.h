#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pixoranda {

// One worker thread that runs tasks in the order they were queued. Services that own shared state
// (the history library, the folder monitor, the agent bridge) each own one and check on entry that
// they run on it, instead of taking locks.
class SerialQueue final {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue(); // runs what is queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it; called from the queue itself it runs at once
    // rather than deadlocking.
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    const std::string& label() const { return m_label; }

private:
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

// Queues the task on the GUI thread's event loop; safe from any thread.
void runOnMain(std::function<void()> task);
bool isMainThread();

}
