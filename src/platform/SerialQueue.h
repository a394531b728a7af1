#pragma once
#include <atomic>
#include <chrono>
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
//
// The thread starts with the first task and ends once the queue has been empty for `idleExit`, so a
// tray application that sits idle all day keeps no thread for a service it is not using; the next
// task starts a new one. Tasks run one at a time and in order across such restarts. When no thread
// can be started, the thread that queues the task runs it (and any queued meanwhile) itself.
class SerialQueue final {
public:
    static constexpr std::chrono::milliseconds defaultIdleExit { 5000 };

    explicit SerialQueue(std::string label, std::chrono::milliseconds idleExit = defaultIdleExit);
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
    void runHere();
    void work(std::chrono::milliseconds idleExit);

    std::string m_label;
    std::chrono::milliseconds m_idleExit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle; // the queue has no thread working on it
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_running = false; // a worker thread is running (or about to); guarded by m_mutex
    std::atomic<std::thread::id> m_worker {}; // the running worker, for isCurrent
    std::thread m_thread;
};

// Queues the task on the GUI thread's event loop; safe from any thread while the application
// object lives, and the task is dropped once it has begun to go.
void runOnMain(std::function<void()> task);
bool isMainThread();

}
