// A quit while captures are under way: the grab in hand ends before the display connection goes,
// the captures behind it give up, the process exits 0 by itself and the agent is told.
#include "AccessibilityHarness.h"
#include "app/AppDelegate.h"
#include "app/QuitOrder.h"
#include "app/SingleInstance.h"
#include "mcp/MCPStdioRelay.h"
#include "model/Json.h"
#include "platform/BackgroundWork.h"
#include "platform/Paths.h"
#include "platform/ScreenGrabber.h"
#include "support/QuietShellServices.h"
#include "support/RunningPixoranda.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace pixoranda;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// What the slow display noted in the application: one line per event (see SlowDisplay.cpp).
class SlowDisplay final {
public:
    explicit SlowDisplay(int stripMs)
        : m_notes(test::temporaryHome() + QStringLiteral("/slow-display-%1.notes").arg(stripMs))
        , m_stripMs(stripMs)
    {
        QFile::remove(m_notes);
    }
    ~SlowDisplay() { QFile::remove(m_notes); }

    std::vector<std::pair<QString, QString>> environment() const
    {
        // The sanitizers' runtime would otherwise insist on being loaded first.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        return {
            { QStringLiteral("LD_PRELOAD"), QStringLiteral(PIXORANDA_SLOW_DISPLAY) },
            { QStringLiteral("PIXORANDA_SLOW_DISPLAY_NOTES"), m_notes },
            { QStringLiteral("PIXORANDA_SLOW_STRIP_MS"), QString::number(m_stripMs) },
            { QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0") },
        };
    }
    int count(const QByteArray& line) const
    {
        QFile file(m_notes);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().split('\n').count(line));
    }
    // Waits until a capture's grab has asked for its strips since `before` were counted. The
    // launch's warm-up of the grab asks for one strip, maybe after the count: a capture's grab,
    // which asks for all of its strips at once, is under way when two more have been asked for.
    bool waitForGrabPast(int before) const
    {
        return test::waitUntil([&] { return count("grab") > before + 1; }, test::slowDeadlineMs);
    }

private:
    QString m_notes;
    int m_stripMs;
};

// `pixoranda --mcp` as an assistant runs it, its replies read line by line.
class Relay final {
public:
    Relay()
    {
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(PIXORANDA_EXECUTABLE), { QStringLiteral("--mcp") });
        EXPECT_TRUE(m_process.waitForStarted(test::slowDeadlineMs));
    }
    ~Relay()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    void send(const Json& id, const char* method, const Json& params = Json::object())
    {
        m_process.write(QByteArray::fromStdString(
            Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", method }, { "params", params } }.dump() + "\n"));
        m_process.waitForBytesWritten(5000);
    }
    void capture(const Json& id)
    {
        send(id, "tools/call", { { "name", "pixoranda_capture" }, { "arguments", { { "target", "screen" } } } });
    }
    // The next reply, or null once the time is up.
    Json nextReply(Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (const qsizetype end = m_pending.indexOf('\n'); end >= 0) {
                const Json reply = Json::parse(m_pending.left(end).toStdString(), nullptr, false);
                m_pending.remove(0, end + 1);
                return reply;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !m_process.waitForReadyRead(int(left)))
                return nullptr;
            m_pending += m_process.readAllStandardOutput();
        }
    }
    // The replies by id, until `count` ids are answered or nothing more comes for a while.
    std::map<std::string, std::vector<Json>> replies(std::size_t count)
    {
        std::map<std::string, std::vector<Json>> byID;
        while (byID.size() < count) {
            const Json reply = nextReply(30s);
            if (reply.is_null())
                break;
            byID[reply.value("id", Json()).dump()].push_back(reply);
        }
        return byID;
    }

private:
    QProcess m_process;
    QByteArray m_pending;
};

bool isQuitAnswer(const Json& reply)
{
    return reply.contains("error") && reply["error"].value("message", std::string()) == relayAppQuitMessage;
}

// SIGTERM, and the process's own end, exit 0, within the deadline.
void quitAndExpectAnEndOfItsOwn(test::RunningPixoranda& app)
{
    ::kill(pid_t(app.pid()), SIGTERM);
    ASSERT_TRUE(app.process().waitForFinished(test::slowDeadlineMs)) << "the quit did not end";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << "it died of a signal";
    EXPECT_EQ(app.process().exitCode(), 0);
}

}

// The quit's own order, in this process: a capture held in the grabber keeps the quit waiting
// until its grab is done, and the captures queued behind it never read the screen; each is
// answered that the quit cut it short.
TEST(QuitMidCaptureX11, TheQuitWaitsForTheGrabInHandAndCutsShortTheCapturesBehindIt)
{
    ScreenGrabber* grabber = ScreenGrabber::shared();
    ASSERT_NE(grabber, nullptr);
    const BackgroundWork work;
    const QString folder = Paths::ensureFolder(test::temporaryHome() + QStringLiteral("/quit-mid-capture"));
    SingleInstance instance(folder);
    ASSERT_EQ(instance.claim({}), SingleInstance::Role::primary);
    AppDelegate delegate(std::make_unique<test::QuietShellServices>());

    std::promise<void> held, release;
    std::shared_future<void> opened = release.get_future().share();
    std::atomic<int> turns = 0;
    grabber->turnGateForTests = [&, opened] {
        if (turns++ == 0) {
            held.set_value();
            opened.wait();
        }
    };
    std::vector<ShellServices::CaptureResult> results;
    for (int n = 0; n < 3; ++n)
        delegate.services().captureDisplayUnderPointer([&](ShellServices::CaptureResult result) { results.push_back(result); }, {});
    held.get_future().wait();

    // Let go of a while after the quit has begun: a quit that does not wait returns before.
    std::atomic<bool> letGo = false;
    std::jthread opener([&] {
        std::this_thread::sleep_for(300ms);
        letGo = true;
        release.set_value();
    });
    quitInOrder(instance, delegate);
    EXPECT_TRUE(letGo) << "the quit returned while a grab was held";
    opener.join();
    grabber->turnGateForTests = {};
    EXPECT_EQ(turns, 1) << "a capture queued behind the held one read the screen during the quit";

    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(results.size(), 3u);
    for (const ShellServices::CaptureResult& result : results)
        EXPECT_EQ(result.has_value() ? std::nullopt : std::optional(result.error()), CaptureError::quitting);
}

// From outside, on a display so slow that one grab takes seconds: SIGTERM mid-grab ends the
// process by itself with exit 0, no grab reaches the closed connection, and the agent is told.
TEST(QuitMidCaptureX11, ASigtermMidGrabOnASlowDisplayEndsWithExitZeroAndTellsTheAgent)
{
    ASSERT_TRUE(test::startWindowManager());
    const SlowDisplay display(150); // 16 strips of a 2560 × 1600 screen: 2.4 s a grab
    test::RunningPixoranda app({ .environment = display.environment() });
    ASSERT_TRUE(app.waitUntilLaunched());
    Relay relay;
    relay.send("ping", "ping");
    ASSERT_FALSE(relay.nextReply(30s).is_null());
    const int before = display.count("grab");
    relay.capture(1);
    ASSERT_TRUE(display.waitForGrabPast(before));
    quitAndExpectAnEndOfItsOwn(app);
    EXPECT_EQ(display.count("disconnect mid-grab"), 0) << "the display went while a grab waited for it";
    EXPECT_EQ(display.count("grab after disconnect"), 0);
    const auto replies = relay.replies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(isQuitAnswer(replies.begin()->second.front())) << replies.begin()->second.front().dump().substr(0, 300);
}

// End to end, a quit at several moments after 16 agent captures and after the capture hot key:
// each ends by itself with exit 0 and no grab on the closed connection, and each agent request
// has exactly one answer, the capture or the word that the application quit.
TEST(QuitMidCaptureX11, QuitsAtAnyMomentOfCapturesInFlightEndByThemselves)
{
    ASSERT_TRUE(test::startWindowManager());
    struct Case { const char* what; bool hotKey; std::chrono::milliseconds delay; };
    for (const auto& [what, hotKey, delay] : std::initializer_list<Case> {
             { "agent captures, at once", false, 0ms },
             { "agent captures, 30 ms in", false, 30ms },
             { "agent captures, 150 ms in", false, 150ms },
             { "agent captures, 400 ms in", false, 400ms },
             { "agent captures, 1.2 s in", false, 1200ms },
             { "the hot key, at once", true, 0ms },
             { "the hot key, 100 ms in", true, 100ms },
             { "the hot key, 350 ms in", true, 350ms },
         }) {
        SCOPED_TRACE(what);
        const SlowDisplay display(60);
        test::RunningPixoranda app({ .environment = display.environment() });
        ASSERT_TRUE(app.waitUntilLaunched());
        std::optional<Relay> relay;
        const int before = display.count("grab");
        if (hotKey) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") }), 0);
        } else {
            relay.emplace();
            relay->send("ping", "ping");
            ASSERT_FALSE(relay->nextReply(30s).is_null());
            for (int id = 1; id <= 16; ++id)
                relay->capture(id);
        }
        ASSERT_TRUE(display.waitForGrabPast(before));
        std::this_thread::sleep_for(delay);
        quitAndExpectAnEndOfItsOwn(app);
        EXPECT_EQ(display.count("disconnect mid-grab"), 0) << "the display went while a grab waited for it";
    EXPECT_EQ(display.count("grab after disconnect"), 0);
        if (!relay)
            continue;
        const auto replies = relay->replies(16);
        EXPECT_EQ(replies.size(), 16u);
        for (const auto& [id, answers] : replies) {
            ASSERT_EQ(answers.size(), 1u) << id;
            EXPECT_TRUE(answers.front().contains("result") || isQuitAnswer(answers.front())) << answers.front().dump().substr(0, 300);
        }
    }
}
