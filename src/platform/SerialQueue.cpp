#include "platform/SerialQueue.h"

#include "platform/ThreadStart.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <future>
#include <pthread.h>
#include <system_error>

namespace pixoranda {

SerialQueue::SerialQueue(std::string label, std::chrono::milliseconds idleExit)
    : m_label(std::move(label))
    , m_idleExit(idleExit)
{
}

SerialQueue::~SerialQueue()
{
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
        // A thread that stood in for a worker that could not start is not ours to join: wait for
        // it to leave the queue instead. A task that ends its own queue cannot wait for itself.
        if (!isCurrent())
            m_idle.wait(lock, [this] { return !m_running || m_thread.joinable(); });
    }
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (m_running) {
            m_wake.notify_one();
            return;
        }
        // The previous worker, if any, has left its loop for good (it cleared m_running under this
        // lock and touches nothing of the queue after that): joining only waits for its end.
        if (m_thread.joinable())
            m_thread.join();
        m_running = true;
        try {
            m_thread = startThread([this] { run(); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had now: the caller stands in for the worker, so that nothing waits
            // for one that never comes; the next task tries to start one again.
        }
    }
    runHere();
}

void SerialQueue::sync(const std::function<void()>& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_worker.load();
}

void SerialQueue::run()
{
    // Thread names are capped at 15 bytes; the tail of the label is the telling part.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(pthread_self(), name.c_str());
    work(m_idleExit);
}

void SerialQueue::runHere()
{
    // Whatever thread this is, it is the queue's while it runs the tasks: they find themselves on it.
    work(std::chrono::milliseconds(0));
}

void SerialQueue::work(std::chrono::milliseconds idleExit)
{
    m_worker = std::this_thread::get_id();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, idleExit, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) {
                // Idle for a while, or stopping with nothing left: the next task starts a new
                // thread. Nothing of the queue is touched after the lock is let go.
                m_worker = std::thread::id();
                m_running = false;
                m_idle.notify_all();
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void runOnMain(std::function<void()> task)
{
    // Once the application object has begun to go, nothing posted to it would run. That is no
    // guard for a worker still running then: the quit ends every worker before (BackgroundWork).
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}
