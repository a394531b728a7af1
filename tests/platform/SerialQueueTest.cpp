#include "platform/SerialQueue.h"
#include "platform/ThreadStart.h"
#include "support/ProcessThreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace pixoranda;
using pixoranda::test::threadsNamed;

namespace {

bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QThread::msleep(10);
    return condition();
}

// Runs the call on a thread of its own and says whether it came back in time; one that hangs is
// left behind, with what it uses, rather than hanging the test.
bool returnsWithin(std::chrono::milliseconds limit, std::function<void()> call)
{
    auto returned = std::make_shared<std::promise<void>>();
    std::future<void> done = returned->get_future();
    std::thread([returned, call = std::move(call)] {
        call();
        returned->set_value();
    }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

}

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread)
{
    SerialQueue queue("Pixoranda.Test");
    EXPECT_FALSE(queue.isCurrent());
    std::vector<int> order;
    std::atomic<bool> allOnQueue = true;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            allOnQueue = allOnQueue && queue.isCurrent();
            order.push_back(i);
        });
    bool syncOnQueue = false;
    queue.sync([&] { syncOnQueue = queue.isCurrent(); });
    EXPECT_TRUE(syncOnQueue);
    EXPECT_TRUE(allOnQueue);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(SerialQueue, SyncFromTheQueueItselfDoesNotDeadlock)
{
    SerialQueue queue("Pixoranda.Nested");
    int value = 0;
    queue.sync([&] { queue.sync([&] { value = 1; }); });
    EXPECT_EQ(value, 1);
}

TEST(SerialQueue, DestructorRunsWhatIsQueued)
{
    std::atomic<int> ran = 0;
    {
        SerialQueue queue("Pixoranda.Drain");
        for (int i = 0; i < 10; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

// A worker thread that cannot be started (the user's thread limit, no memory for its stack) costs
// only that thread: the task runs, on the queue, in order; sync() comes back; the next task that
// comes after the idle exit has a thread again.
TEST(SerialQueue, AThreadThatCannotBeStartedHoldsUpNothing)
{
    using namespace std::chrono_literals;
    struct Case { const char* when; bool afterAnIdleExit; };
    for (const auto& [when, afterAnIdleExit] : { Case { "the first start", false }, Case { "a start after an idle exit", true } }) {
        SCOPED_TRACE(when);
        // Left to leak when a call hangs, so that the thread stuck in it has it still.
        auto* queue = new SerialQueue("NoThread", 20ms);
        if (afterAnIdleExit) {
            queue->sync([] {});
            ASSERT_TRUE(waitFor([] { return threadsNamed("NoThread") == 0; }));
        }
        std::vector<int> order;
        std::atomic<bool> allOnQueue = true;
        failNextThreadStarts(1);
        EXPECT_NO_THROW(queue->async([&] {
            allOnQueue = allOnQueue && queue->isCurrent();
            order.push_back(1);
            queue->async([&] { order.push_back(2); });
        }));
        failNextThreadStarts(0);
        queue->async([&] {
            allOnQueue = allOnQueue && queue->isCurrent();
            order.push_back(3);
        });
        ASSERT_TRUE(returnsWithin(10s, [&] { queue->sync([&] { order.push_back(4); }); })) << "sync() hangs";
        EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 4 }));
        EXPECT_TRUE(allOnQueue);
        EXPECT_TRUE(waitFor([] { return threadsNamed("NoThread") == 0; })) << "the thread started later ends when idle";
        delete queue;
    }
}

// The thread that stood in for a worker that could not start still runs the queue's tasks: the
// queue must outlive them, as it outlives a worker's.
TEST(SerialQueue, EndingWaitsForTheThreadThatStandsInForTheWorker)
{
    using namespace std::chrono_literals;
    auto queue = std::make_unique<SerialQueue>("StandIn");
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    failNextThreadStarts(1);
    std::thread standIn([&] {
        queue->async([&] {
            started = true;
            std::this_thread::sleep_for(200ms);
            finished = true;
        });
    });
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    queue.reset();
    EXPECT_TRUE(finished) << "the queue went while its task still ran";
    standIn.join();
    failNextThreadStarts(0);
}

TEST(RunOnMain, DeliversOnTheGuiThread)
{
    SerialQueue queue("Pixoranda.Hop");
    std::atomic<bool> delivered = false;
    bool onMain = false;
    queue.async([&] {
        runOnMain([&] {
            onMain = isMainThread();
            delivered = true;
        });
    });
    QElapsedTimer timer;
    timer.start();
    while (!delivered && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(onMain);
}

// An idle tray application should hold no thread for a service it is not using: the queue's
// thread comes with its first task and goes once it has been idle, and the next task still runs
// on the queue, after the ones before it.
TEST(SerialQueue, StartsItsThreadOnFirstUseAndEndsItWhenIdle)
{
    SerialQueue queue("Pixoranda.Lazy", std::chrono::milliseconds(100));
    EXPECT_EQ(threadsNamed("Pixoranda.Lazy"), 0);

    std::vector<int> order;
    queue.sync([&] { order.push_back(1); });
    EXPECT_EQ(threadsNamed("Pixoranda.Lazy"), 1);
    ASSERT_TRUE(waitFor([] { return threadsNamed("Pixoranda.Lazy") == 0; }));
    EXPECT_FALSE(queue.isCurrent());

    bool onQueue = false;
    for (int i = 2; i <= 50; ++i)
        queue.async([&, i] { order.push_back(i); });
    queue.sync([&] { onQueue = queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(threadsNamed("Pixoranda.Lazy"), 1);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i + 1);
}

// Tasks queued while the worker is deciding to leave are not lost: each either finds the worker
// still there or starts a new one.
TEST(SerialQueue, TasksQueuedAroundTheIdleExitAllRun)
{
    std::atomic<int> ran = 0;
    {
        SerialQueue queue("Pixoranda.Edge", std::chrono::milliseconds(1));
        for (int i = 0; i < 200; ++i) {
            queue.async([&] { ++ran; });
            std::this_thread::sleep_for(std::chrono::microseconds(500 + 10 * (i % 100)));
        }
    }
    EXPECT_EQ(ran, 200);
}
