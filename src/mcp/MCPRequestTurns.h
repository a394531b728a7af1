#pragma once
#include "model/Json.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace pixoranda {

// Agent requests waiting for the GUI thread, one queue per client. They run one at a time, the
// clients taking turns, and the GUI thread goes back to its event loop between two of them: a
// client that sends thousands of requests at once delays windows, the tray and the hot keys by one
// request at most, and other clients by one request per client ahead of them.
//
// Someone waiting for a window comes first: while the user's input and our own windows keep the
// window system sending events (a hot key, a window being mapped, exposed and painted) requests
// wait until it has been quiet for `quietMs`, but never more than `longestWaitMs` after the last
// one ran, so a busy screen slows agents down without stopping them. What other clients do on the
// display never holds a request back (WindowSystemActivity).
//
// Filled and emptied from any thread (the bridge's); requests run on the GUI thread.
class MCPRequestTurns final : public std::enable_shared_from_this<MCPRequestTurns> {
public:
    struct Request {
        int fd = -1;
        std::uint64_t client = 0; // the connection's serial number, unique for the process's life
        Json message;
    };
    using Runner = std::function<void(Request request)>;

    explicit MCPRequestTurns(Runner runner);

    static constexpr int quietMs = 100;
    static constexpr int longestWaitMs = 400;

    void add(std::uint64_t client, std::deque<Request> requests);
    // The client has gone: its requests that have not run are dropped unrun.
    void forget(std::uint64_t client);
    // Nothing more runs; what waits is dropped.
    void close();
    std::size_t waiting();

private:
    void runNext();
    // How long the next request should still wait for the window system to be quiet.
    int waitForQuiet() const;

    Runner m_runner;
    std::mutex m_mutex;
    std::map<std::uint64_t, std::deque<Request>> m_queues;
    std::uint64_t m_lastServed = 0;
    bool m_posted = false;
    bool m_closed = false;
    std::size_t m_waiting = 0;
    std::chrono::steady_clock::time_point m_lastRun {}; // GUI thread
};

}
