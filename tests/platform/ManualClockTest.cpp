/*
 * Drives a clock by hand and checks which delayed calls run, in what order and at what reading of
 * the clock. A call is kept through the handle that after returns, so the tests hold, cancel, drop
 * or replace that handle and then move time with advance. Nothing here waits in real time.
 */
#include "platform/ManualClock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace pixoranda;
using namespace std::chrono_literals;

TEST(ManualClock, RunsDueCallsInTimeOrderAndNeverCancelledOnes)
{
    ManualClock clock;
    const Clock::TimePoint start = clock.now();
    std::vector<int> order;
    std::vector<Clock::Duration> times;
    Clock::Call late = clock.after(300ms, [&] { order.push_back(3); times.push_back(clock.now() - start); });
    Clock::Call early = clock.after(100ms, [&] { order.push_back(1); times.push_back(clock.now() - start); });
    Clock::Call cancelled = clock.after(200ms, [&] { order.push_back(2); });
    cancelled.cancel();
    {
        // The handle goes out of scope before 150 ms is reached, which must drop the call just as
        // cancel does.
        Clock::Call dropped = clock.after(150ms, [&] { order.push_back(4); });
    }
    clock.advance(250ms);
    EXPECT_EQ(order, std::vector<int> { 1 });
    clock.advance(50ms);
    EXPECT_EQ(order, (std::vector<int> { 1, 3 }));
    EXPECT_EQ(times, (std::vector<Clock::Duration> { 100ms, 300ms }));
    EXPECT_EQ(clock.now() - start, 300ms);
    EXPECT_EQ(clock.pendingCalls(), 0);
}

TEST(ManualClock, ACallMayScheduleTheNextAndReplaceItself)
{
    ManualClock clock;
    int runs = 0;
    Clock::Call call;
    std::function<void()> again = [&] {
        ++runs;
        call = clock.after(1s, again); // cancels the call that is running: harmless
    };
    call = clock.after(1s, again);
    // One advance passes the due times 1, 2 and 3 s, each counted from the call before it; the
    // fourth, due at 4 s, stays pending.
    clock.advance(3500ms);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(clock.pendingCalls(), 1);
}
