#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

using namespace pixoranda;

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
