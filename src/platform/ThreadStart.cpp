/*
 * Starts worker threads, after first using up a counter of simulated failures that tests can set.
 */
#include "platform/ThreadStart.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace pixoranda {

namespace {

std::atomic<int> startsToFail = 0;

bool takeFailure()
{
    int left = startsToFail.load();
    // A failed exchange reloads `left`, so concurrent starts never take the same failure twice.
    while (left > 0)
        if (startsToFail.compare_exchange_weak(left, left - 1))
            return true;
    return false;
}

}

std::thread startThread(std::function<void()> body)
{
    if (takeFailure())
        throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
    return std::thread(std::move(body));
}

void failNextThreadStarts(int count) { startsToFail = count; }

}
