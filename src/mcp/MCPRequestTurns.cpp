/*
 * Runs queued requests on the GUI thread, one per pass of the event loop. `add` fills a client's
 * queue and starts a chain of `runNext` calls unless one is alive; a call waits on a timer, runs
 * one request and posts the next call, or ends the chain when nothing is left. `m_posted` tells
 * whether a chain is alive. It changes under the same lock as the queues, so no request is queued
 * without a call coming for it.
 */
#include "mcp/MCPRequestTurns.h"

#include "mcp/WindowSystemActivity.h"
#include "platform/SerialQueue.h"

#include <QTimer>
#include <algorithm>

namespace pixoranda {

MCPRequestTurns::MCPRequestTurns(Runner runner)
    : m_runner(std::move(runner))
{
}

void MCPRequestTurns::add(std::uint64_t client, std::deque<Request> requests)
{
    // An empty queue must not be stored: `runNext` takes the front of the queue it picks without a
    // check.
    if (requests.empty())
        return;
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_waiting += requests.size();
        std::deque<Request>& queue = m_queues[client];
        for (Request& request : requests)
            queue.push_back(std::move(request));
        post = !m_posted;
        m_posted = true;
    }
    if (post)
        runOnMain([self = shared_from_this()] { self->runNext(); });
}

void MCPRequestTurns::forget(std::uint64_t client)
{
    std::deque<Request> dropped; // destroyed outside the lock
    std::lock_guard lock(m_mutex);
    const auto it = m_queues.find(client);
    if (it == m_queues.end())
        return;
    m_waiting -= it->second.size();
    dropped.swap(it->second);
    m_queues.erase(it);
}

void MCPRequestTurns::close()
{
    std::map<std::uint64_t, std::deque<Request>> dropped;
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_waiting = 0;
    dropped.swap(m_queues);
}

std::size_t MCPRequestTurns::waiting()
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int MCPRequestTurns::waitForQuiet() const
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const auto quietAt = WindowSystemActivity::last() + milliseconds(quietMs);
    const auto latest = m_lastRun + milliseconds(longestWaitMs);
    // With the last event 30 ms ago and the last run 350 ms ago, quiet comes in 70 ms but the
    // limit in 50, so the result is 51: the added one makes up for the fraction the cast drops.
    const auto start = std::min(quietAt, latest);
    return start > now ? int(duration_cast<milliseconds>(start - now).count()) + 1 : 0;
}

void MCPRequestTurns::runNext()
{
    if (const int wait = waitForQuiet(); wait > 0) {
        QTimer::singleShot(wait, [self = shared_from_this()] { self->runNext(); });
        return;
    }
    m_lastRun = std::chrono::steady_clock::now();
    Request request;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_queues.empty()) {
            m_posted = false;
            return;
        }
        // The first client after the one served last: each client with requests waiting gets one turn
        // per round, whoever sent most.
        auto it = m_queues.upper_bound(m_lastServed);
        // With 3, 5 and 9 waiting and 5 served last, 9 is next; after 9 the search wraps to 3.
        if (it == m_queues.end())
            it = m_queues.begin();
        m_lastServed = it->first;
        request = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty())
            m_queues.erase(it);
        --m_waiting;
    }
    // Run without the lock, as a runner that calls `add` would otherwise deadlock.
    m_runner(std::move(request));
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_queues.empty()) {
            m_posted = false;
            return;
        }
    }
    // Posted anew, so the event loop handles what came meanwhile (input, paints, timers) first.
    runOnMain([self = shared_from_this()] { self->runNext(); });
}

}
