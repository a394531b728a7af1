#include "app/QuitOrder.h"
#include "app/SingleInstance.h"
#include "history/ScreenshotLibrary.h"
#include "mcp/MCPSessionStore.h"
#include "platform/BackgroundWork.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "support/FakeShellServices.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace pixoranda;
using namespace std::chrono_literals;

// A start during a quit must not become the running copy while the quitting one still writes:
// the history's queue is held open (an import that takes its time, and a capture queued behind
// it), a second start claims meanwhile, and it takes over only once the queue has finished.
TEST(QuitOrder, ACopyStartedDuringTheQuitTakesOverOnlyOnceTheQuitHasFinished)
{
    const BackgroundWork work; // the quit ends it for good
    const QString folder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/quit-order"));
    SingleInstance running(folder);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    const test::LaunchedShell shell = test::launchedShell(false);
    ASSERT_NE(shell.delegate->history(), nullptr);
    ScreenshotLibrary& library = shell.delegate->history()->library();

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    library.queue().async([opened] { opened.wait(); });
    std::atomic<bool> queueFinished = false;
    library.queue().async([&] { queueFinished = true; });

    // Once the quit has stopped answering later starts, a second start claims, and the queue is
    // let go a while after.
    std::optional<SingleInstance::Role> secondRole;
    std::optional<bool> finishedWhenTaken;
    std::jthread second([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (QFile::exists(SingleInstance::socketPath(folder)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        std::jthread opener([&] {
            std::this_thread::sleep_for(500ms);
            gate.set_value();
        });
        SingleInstance next(folder);
        secondRole = next.claim({});
        finishedWhenTaken = queueFinished.load();
    });

    quitInOrder(running, *shell.delegate);
    EXPECT_TRUE(queueFinished);
    second.join();
    EXPECT_EQ(secondRole, SingleInstance::Role::primary);
    EXPECT_EQ(finishedWhenTaken, true) << "the second start took the lock while the first still had imports in hand";
    EXPECT_EQ(std::vector<std::string>(shell.services->trace.end() - 6, shell.services->trace.end()),
        (std::vector<std::string> { "stopBridge", "stopBackgroundWork", "stopUpdates", "finishClipboardRender", "flushCallLog",
            "endBackgroundWork" }));
}

// The agent sessions' store outlives the application object, and so would its compactor: the quit
// waits for a compaction under way (held here until a while after the quit has begun) and drops
// the one queued behind it, so that none is left to post to the application object as it goes.
TEST(QuitOrder, TheQuitEndsTheAgentSessionsCompactionBeforeItEnds)
{
    const BackgroundWork work; // the quit ends it for good
    MCPSessionStore& store = MCPSessionStore::shared();
    std::promise<void> held, release;
    std::shared_future<void> opened = release.get_future().share();
    std::atomic<int> compactions = 0;
    store.compactImage = [&, opened](const QImage& image) {
        if (compactions++ == 0) {
            held.set_value();
            opened.wait();
        }
        return CompactImage::compact(image);
    };
    for (int n = 0; n < 2; ++n) {
        Capture capture;
        capture.image = QImage(64, 48, QImage::Format_ARGB32_Premultiplied);
        capture.image.fill(QColor(n * 100, 20, 30));
        capture.rect = Rect(0, 0, 64, 48);
        store.create(std::move(capture));
    }
    store.rest();
    ASSERT_EQ(held.get_future().wait_for(30s), std::future_status::ready) << "no compaction started";

    const QString folder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/quit-compaction"));
    SingleInstance running(folder);
    ASSERT_EQ(running.claim({}), SingleInstance::Role::primary);
    const test::LaunchedShell shell = test::launchedShell(false);
    std::atomic<bool> letGo = false;
    std::jthread opener([&] {
        std::this_thread::sleep_for(300ms);
        letGo = true;
        release.set_value();
    });
    quitInOrder(running, *shell.delegate);
    EXPECT_TRUE(letGo) << "the quit returned while a compaction was under way";
    opener.join();
    EXPECT_EQ(compactions, 1) << "the compaction queued behind it ran after the quit";
}
