/*
 * Runs queued tasks and descriptor handlers on one thread that sleeps in epoll_wait. Other threads
 * append a task under the mutex and write to an eventfd, which epoll reports like any other
 * descriptor. The loop looks up each event's token to find its handler, or drains the task queue
 * when the token is the wake-up's. The watch maps have no lock, so they are touched only on the
 * queue's thread.
 */
#include "platform/PollQueue.h"

#include <cerrno>
#include <future>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pixoranda {

namespace {

// Watch tokens count up from 1, so 0 never collides with one.
constexpr std::uint64_t wakeToken = 0;

}

PollQueue::PollQueue(std::string label)
    : m_label(std::move(label))
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.u64 = wakeToken;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
    m_thread = std::thread([this] { run(); });
    // Linux limits a thread name to 15 characters and rejects longer ones. The end of the label is
    // kept: a label of 20 characters loses its first 5.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

PollQueue::~PollQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_wake);
    ::close(m_epoll);
}

void PollQueue::async(std::function<void()> task)
{
    bool wasIdle;
    {
        std::lock_guard lock(m_mutex);
        wasIdle = m_tasks.empty();
        m_tasks.push_back(std::move(task));
    }
    // One wake-up per batch: the thread takes every queued task when it wakes.
    if (wasIdle) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}

void PollQueue::sync(const std::function<void()>& task)
{
    // Waiting here on the queue's own thread would block the thread that has to run the task.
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

bool PollQueue::isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

bool PollQueue::watch(int fd, std::uint32_t events, Handler handler)
{
    unwatch(fd);
    const std::uint64_t token = m_nextToken++;
    epoll_event event {};
    event.events = events;
    event.data.u64 = token;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        return false;
    m_watches[fd] = Watch { fd, token, std::make_shared<Handler>(std::move(handler)) };
    m_tokens[token] = fd;
    return true;
}

void PollQueue::setEvents(int fd, std::uint32_t events)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    epoll_event event {};
    event.events = events;
    event.data.u64 = it->second.token;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event);
}

void PollQueue::unwatch(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_tokens.erase(it->second.token);
    m_watches.erase(it);
}

void PollQueue::runQueuedTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_mutex);
        // Tasks run without the mutex, so they may call async themselves. What they add finds an
        // empty queue, writes a new wake-up and runs in a later round.
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks)
        task();
}

void PollQueue::run()
{
    epoll_event events[64];
    for (;;) {
        const int count = ::epoll_wait(m_epoll, events, 64, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint64_t token = events[i].data.u64;
            if (token == wakeToken) {
                std::uint64_t value;
                // Reading resets the counter, and must come before the tasks are taken: a wake-up
                // written after the swap then stays pending instead of being cleared with its task
                // still queued.
                [[maybe_unused]] const ssize_t n = ::read(m_wake, &value, sizeof value);
                runQueuedTasks();
                std::lock_guard lock(m_mutex);
                if (m_stopping && m_tasks.empty())
                    return;
                continue;
            }
            // The handler of an earlier event in this batch may have unwatched this one.
            const auto found = m_tokens.find(token);
            if (found == m_tokens.end())
                continue;
            // This copy keeps the handler alive while it runs, even if it unwatches itself and its
            // map entry is erased.
            const std::shared_ptr<Handler> handler = m_watches.at(found->second).handler;
            (*handler)(events[i].events);
        }
    }
}

}
