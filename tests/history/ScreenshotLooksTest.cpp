#include "history/ScreenshotLooks.h"
#include "platform/ThreadStart.h"
#include "support/ProcessThreads.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

using namespace pixoranda;
using pixoranda::test::threadsNamed;

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition())
            return true;
        if (timer.elapsed() > 5000)
            return false;
        QThread::msleep(5);
    }
}

QString writeFile(const QString& name)
{
    const QString path = test::temporaryHome() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("not really a picture");
    return path;
}

// A decoder that holds every call until it is let go, counting how many run at once.
struct HeldDecodes {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = true;
    int running = 0;
    int most = 0;

    ScreenshotLooks::Decode decoder()
    {
        return [this](const QByteArray&) -> std::optional<QImage> {
            std::unique_lock lock(mutex);
            most = std::max(most, ++running);
            changed.wait(lock, [this] { return !held; });
            --running;
            QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::red);
            return picture;
        };
    }
    void letGo()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
};

}

// No thread while there is nothing to look at; as many as are allowed while files wait, each look
// reported once; none again once idle, and the next file starts one anew.
TEST(ScreenshotLooks, StartsItsThreadsOnUseAndEndsThemWhenIdle)
{
    HeldDecodes decodes;
    ScreenshotLooks looks(2, decodes.decoder(), {}, 100ms);
    EXPECT_EQ(looks.runningThreads(), 0);
    EXPECT_EQ(threadsNamed("ScreenshotLooks"), 0);

    for (std::uint64_t id = 1; id <= 6; ++id)
        looks.look(id, writeFile(QStringLiteral("look-%1.png").arg(id)), 1000);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(decodes.mutex);
        return decodes.running == 2;
    }));
    EXPECT_EQ(looks.runningThreads(), 2);
    decodes.letGo();

    std::set<std::uint64_t> finished;
    ASSERT_TRUE(waitFor([&] {
        for (auto& [id, look] : looks.takeFinished()) {
            EXPECT_FALSE(look.picture.isNull());
            EXPECT_TRUE(finished.insert(id).second);
        }
        return finished.size() == 6;
    }));
    EXPECT_EQ(decodes.most, 2);
    ASSERT_TRUE(waitFor([&] { return looks.runningThreads() == 0 && threadsNamed("ScreenshotLooks") == 0; }));

    looks.look(7, writeFile(QStringLiteral("look-7.png")), 1000);
    ASSERT_TRUE(waitFor([&] { return !looks.takeFinished().empty(); }));
    EXPECT_LE(looks.runningThreads(), 1);
}

// Files queued while a thread is deciding to leave are not lost: each either finds a thread still
// there or starts a new one.
TEST(ScreenshotLooks, FilesQueuedAroundTheIdleExitAreAllLookedAt)
{
    HeldDecodes decodes;
    decodes.letGo();
    std::atomic<int> reported = 0;
    const QString path = writeFile(QStringLiteral("edge.png"));
    {
        ScreenshotLooks looks(2, decodes.decoder(), [&] { ++reported; }, 1ms);
        for (std::uint64_t id = 0; id < 200; ++id) {
            looks.look(id, path, 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(500 + 10 * (id % 100)));
        }
        ASSERT_TRUE(waitFor([&] { return reported == 200; }));
        EXPECT_EQ(looks.takeFinished().size(), 200u);
    }
}

// When a thread cannot be started (the user's thread limit, no memory for a stack), the file is
// looked at all the same: by a thread that could be started, or else by the caller.
TEST(ScreenshotLooks, FilesAreLookedAtWhenThreadsCannotBeStarted)
{
    struct Case { const char* name; int failedStarts; };
    for (const auto& [name, failedStarts] : { Case { "one start fails", 1 }, Case { "every start fails", 1000 } }) {
        SCOPED_TRACE(name);
        HeldDecodes decodes;
        decodes.letGo();
        const QString path = writeFile(QStringLiteral("no-thread.png"));
        ScreenshotLooks looks(2, decodes.decoder(), {}, 20ms);
        failNextThreadStarts(failedStarts);
        for (std::uint64_t id = 1; id <= 3; ++id)
            EXPECT_NO_THROW(looks.look(id, path, 1000));
        failNextThreadStarts(0);
        std::set<std::uint64_t> finished;
        EXPECT_TRUE(waitFor([&] {
            for (auto& [id, look] : looks.takeFinished()) {
                EXPECT_FALSE(look.picture.isNull());
                finished.insert(id);
            }
            return finished.size() == 3;
        }));
    }
}
