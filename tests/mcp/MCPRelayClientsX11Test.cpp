#include "AccessibilityHarness.h"
#include "mcp/MCPBridge.h"
#include "mcp/MCPStdioRelay.h"
#include "model/Json.h"
#include "support/ApplicationProcess.h"
#include "support/SocketClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <stop_token>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace pixoranda;
using pixoranda::test::hasEnded;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// A member of a reply, null when the reply (or the member) is missing.
Json member(const Json& reply, const char* name) { return reply.is_object() ? reply.value(name, Json()) : Json(); }

// `pixoranda --mcp` on pipes of its own, with this test's environment: what it writes is read only
// when the test asks, so a test can leave its replies unread. Its log goes to a file.
class Relay final {
public:
    Relay()
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        // Writes wait in poll() with a deadline: a relay that stops taking its input fails the
        // case instead of holding the test.
        ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char* arguments[] = { const_cast<char*>(PIXORANDA_EXECUTABLE), const_cast<char*>("--mcp"), nullptr };
        posix_spawn(&m_pid, PIXORANDA_EXECUTABLE, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~Relay()
    {
        closeInput();
        ::close(m_output);
        if (m_pid > 0 && !exitsWithin(5s))
            ::kill(m_pid, SIGKILL);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Every byte, unless the relay stops taking its input for `limit`, or `stop` is asked for
    // meanwhile: false then.
    bool send(std::string_view bytes, Clock::duration limit = 30s, const std::stop_token& stop = {}) const
    {
        const auto deadline = Clock::now() + limit;
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_input, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(std::size_t(written));
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written == 0 || errno != EAGAIN)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || stop.stop_requested())
                return false;
            pollfd ready { m_input, POLLOUT, 0 };
            ::poll(&ready, 1, int(std::min<long long>(left, 100)));
        }
        return true;
    }
    // As much as its input takes without waiting.
    std::size_t sendWhatFits(std::string_view bytes) const
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t written = ::write(m_input, bytes.data() + sent, bytes.size() - sent);
            if (written <= 0)
                break;
            sent += std::size_t(written);
        }
        return sent;
    }
    void closeInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }
    // The next reply line, or null once the time is up or the output ended.
    Json nextReply(Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (const std::size_t end = m_pending.find('\n'); end != std::string::npos) {
                const Json reply = Json::parse(m_pending.substr(0, end), nullptr, false);
                m_pending.erase(0, end + 1);
                return reply;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready { m_output, POLLIN, 0 };
            if (left <= 0 || ::poll(&ready, 1, int(left)) <= 0)
                return nullptr;
            char buffer[1 << 16];
            const ssize_t count = ::read(m_output, buffer, sizeof buffer);
            if (count <= 0)
                return nullptr;
            m_pending.append(buffer, std::size_t(count));
        }
    }
    // The reply to `id`; other replies before it are passed over.
    Json replyTo(const Json& id, Clock::duration limit = 30s)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const Json reply = nextReply(deadline - Clock::now());
            if (reply.is_null())
                return nullptr;
            if (member(reply, "id") == id)
                return reply;
        }
        return nullptr;
    }
    Json ask(const Json& id, const char* method = "ping", Clock::duration limit = 30s)
    {
        send(request(id, method));
        return replyTo(id, limit);
    }
    bool exitsWithin(Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string log() const
    {
        QFile file(QString::fromStdString(logPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    static std::string request(const Json& id, const char* method = "ping", const Json& params = Json::object())
    {
        return Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", method }, { "params", params } }.dump() + "\n";
    }

private:
    std::string logPath() const { return m_folder.path().toStdString() + "/relay.log"; }

    QTemporaryDir m_folder;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
};

QString dataHome() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")); }

// The application's process as its instance lock names it; 0 when none runs.
pid_t applicationPid()
{
    QFile lock(dataHome() + QStringLiteral("/Pixoranda/instance.lock"));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    const pid_t pid = pid_t(lock.readLine().trimmed().toInt());
    return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
}

bool waitUntil(const std::function<bool()>& done, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Every thread of the process stopped: SIGSTOP takes effect a moment after it is sent.
bool waitUntilStopped(pid_t pid)
{
    return waitUntil([&] {
        const QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            const char state = test::processState(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(thread));
            if (state != 0 && state != 'T' && state != 't')
                return false;
        }
        return !threads.isEmpty();
    }, 5s);
}

// The application held stopped for a while. It goes on when the scope ends, however the case ends
// (a failed assertion returns early): the cases after it find it running, not each waiting its
// full time for a reply.
class StoppedApplication final {
public:
    explicit StoppedApplication(pid_t pid)
        : m_pid(pid)
    {
        ::kill(pid, SIGSTOP);
    }
    ~StoppedApplication() { resume(); }
    StoppedApplication(const StoppedApplication&) = delete;
    StoppedApplication& operator=(const StoppedApplication&) = delete;

    // Every thread of it stopped, within a few seconds.
    bool tookEffect() const { return waitUntilStopped(m_pid); }
    void resume()
    {
        if (m_pid > 0 && !hasEnded(m_pid))
            ::kill(m_pid, SIGCONT);
        m_pid = 0;
    }
    // Killed as it is, stopped: it is nobody's to go on.
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        m_pid = 0;
    }

private:
    pid_t m_pid;
};

void stopApplication()
{
    if (const pid_t pid = applicationPid()) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        if (!waitUntil([&] { return hasEnded(pid); }, 20s))
            ::kill(pid, SIGKILL);
        waitUntil([&] { return hasEnded(pid); }, 5s);
    }
}

const Json emptyResult = Json::object();

}

// Clients of the agent server as assistants, scripts and gateways run them, each through the stdio
// relay against the real application, and each followed by a fresh client whose ping must be
// answered. Every request gets exactly one reply, whatever becomes of the application.
TEST(MCPRelayClientsX11, EveryRequestIsAnsweredAndTheNextClientIsServed)
{
    ASSERT_TRUE(pixoranda::test::startWindowManager());
    const std::string appSentence = "Pixoranda is already serving " + std::to_string(MCPBridge::connectionLimit)
        + " agent connections. Close one of them (or restart the assistant), then try again.";

    struct Case { const char* what; std::function<void()> run; };
    const std::vector<Case> cases {
        { "the cap: a relay beside 31 idle clients is served, one more is refused by its ids",
            [&] {
                ASSERT_EQ(member(Relay().ask("start"), "result"), emptyResult);
                std::vector<std::unique_ptr<test::SocketClient>> idle;
                for (std::size_t i = 0; i + 1 < MCPBridge::connectionLimit; ++i) {
                    idle.push_back(std::make_unique<test::SocketClient>(MCPBridge::socketURL()));
                    ASSERT_TRUE(idle.back()->connected());
                }
                // A probe that connected and left while the application was busy takes no place.
                const pid_t application = applicationPid();
                ASSERT_GT(application, 0);
                StoppedApplication stopped(application);
                ASSERT_TRUE(stopped.tookEffect());
                { const test::SocketClient probe(MCPBridge::socketURL()); }
                {
                    test::SocketClient last(MCPBridge::socketURL());
                    ASSERT_TRUE(last.write(Relay::request("last")));
                    stopped.resume();
                    const std::optional<Json> reply = last.readReply(8000);
                    EXPECT_EQ(reply ? member(*reply, "result") : Json(), emptyResult) << (reply ? reply->dump() : "no reply");
                }
                Relay served;
                for (int id = 1; id <= 6; ++id)
                    EXPECT_EQ(member(served.ask(id, "ping", 8s), "result"), emptyResult) << id << "\n" << served.log();
                Relay refused;
                for (int id = 1; id <= 3; ++id) {
                    const Json reply = refused.ask(id, "tools/list", 8s);
                    EXPECT_EQ(member(reply, "error"), (Json { { "code", -32000 }, { "message", appSentence } })) << reply.dump();
                }
            } },
        { "a tools/call held by the application when it is killed",
            [&] {
                Relay relay;
                ASSERT_EQ(member(relay.ask("before"), "result"), emptyResult);
                const pid_t application = applicationPid();
                ASSERT_GT(application, 0);
                StoppedApplication stopped(application);
                ASSERT_TRUE(stopped.tookEffect());
                relay.send(Relay::request("held", "tools/call", { { "name", "pixoranda_status" }, { "arguments", Json::object() } }));
                std::this_thread::sleep_for(300ms);
                stopped.kill();
                const Json reply = relay.replyTo("held", 10s);
                EXPECT_EQ(member(reply, "error"), (Json { { "code", -32000 }, { "message", relayAppQuitMessage } })) << reply.dump();
                EXPECT_TRUE(relay.replyTo("held", 1s).is_null()) << "answered twice";
                EXPECT_EQ(member(relay.ask("after"), "result"), emptyResult) << relay.log();
            } },
        { "a capture the user is still selecting when the application quits, as for an update",
            [&] {
                Relay relay;
                ASSERT_EQ(member(relay.ask("before"), "result"), emptyResult);
                const pid_t application = applicationPid();
                ASSERT_GT(application, 0);
                relay.send(Relay::request("selecting", "tools/call", { { "name", "pixoranda_capture" }, { "arguments", { { "target", "select" } } } }));
                std::this_thread::sleep_for(1s); // the selection is up and waits for the user
                ::kill(application, SIGTERM);
                const Json reply = relay.replyTo("selecting", 20s);
                EXPECT_EQ(member(reply, "error"), (Json { { "code", -32000 }, { "message", relayAppQuitMessage } })) << reply.dump();
                EXPECT_TRUE(relay.replyTo("selecting", 1s).is_null()) << "answered twice";
            } },
        { "pings the relay's client leaves unread until the bridge drops the relay",
            [&] {
                Relay relay;
                ASSERT_EQ(member(relay.ask("before"), "result"), emptyResult);
                // Ids of 64 KiB: some 70 MiB of replies, past what the bridge keeps for one client.
                constexpr int count = 1100;
                const auto idOf = [](int i) { return std::to_string(i) + std::string(65536, 'i'); };
                std::string pings;
                for (int i = 0; i < count; ++i)
                    pings += Relay::request(idOf(i));
                // Written from a thread: should the relay stop taking its input, the replies are read all
                // the same. The writer gives up once they have been read.
                std::atomic<bool> written = false;
                std::jthread writer([&](const std::stop_token& stop) { written = relay.send(pings, 120s, stop); });
                waitUntil([&] { return written.load(); }, 60s);
                std::this_thread::sleep_for(1s);
                std::map<std::string, int> answers;
                int dropped = 0;
                const auto deadline = Clock::now() + 60s;
                while (answers.size() < std::size_t(count) && Clock::now() < deadline) {
                    const Json reply = relay.nextReply(std::min<Clock::duration>(20s, deadline - Clock::now()));
                    if (reply.is_null())
                        break;
                    ++answers[member(reply, "id").dump()];
                    dropped += member(member(reply, "error"), "message") == relayDroppedMessage;
                }
                writer.request_stop();
                writer.join();
                EXPECT_TRUE(written) << "the relay stopped taking its input\n" << relay.log();
                EXPECT_EQ(answers.size(), std::size_t(count)) << relay.log();
                for (const auto& [id, times] : answers)
                    EXPECT_EQ(times, 1) << id.substr(0, 12);
                EXPECT_GT(dropped, 0) << "the bridge never dropped the relay";
            } },
        { "the relay's input closed while the application is stopped",
            [&] {
                Relay relay;
                ASSERT_EQ(member(relay.ask("before"), "result"), emptyResult);
                const pid_t application = applicationPid();
                ASSERT_GT(application, 0);
                StoppedApplication stopped(application);
                ASSERT_TRUE(stopped.tookEffect());
                std::string requests;
                for (int i = 0; requests.size() < (2u << 20); ++i)
                    requests += Relay::request(i, "tools/list");
                relay.sendWhatFits(requests);
                relay.closeInput();
                EXPECT_TRUE(relay.exitsWithin(3s)) << relay.log();
                stopped.resume();
            } },
    };
    int fresh = 0;
    for (const Case& client : cases) {
        SCOPED_TRACE(client.what);
        client.run();
        Relay next;
        const Json id = "fresh " + std::to_string(++fresh);
        EXPECT_EQ(member(next.ask(id), "result"), emptyResult) << next.log();
    }
    stopApplication();
}

// An assistant host that passes only the SDK's default environment (no XDG folders, no display)
// reaches the application running with its data kept elsewhere, through the link in the session's
// runtime folder, and starts no other copy; a fresh client is served afterwards.
TEST(MCPRelayClientsX11, TheSDKsDefaultEnvironmentReachesTheApplicationThatKeepsItsDataElsewhere)
{
    if (QProcess::execute(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("true") }) != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    ASSERT_TRUE(pixoranda::test::startWindowManager());
    // The session's runtime folder of a desktop, private to this test: the application
    // and the assistant's relay run in a mount namespace that has it, the application told of
    // it as a desktop tells the programs it starts.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o mode=0755 none /run/user && mkdir -m 0700 /run/user/$(id -u) || exit 2\n"
        "XDG_RUNTIME_DIR=/run/user/$(id -u) \"$1\" --background & app=$!\n"
        "node \"$2/minimal-environment-check.mjs\" \"$1\" \"$3\"; status=$?\n"
        "kill $app; wait $app; exit $status\n");
    QProcess checks;
    checks.setWorkingDirectory(QStringLiteral(PIXORANDA_SDK_CLIENT));
    checks.setProcessChannelMode(QProcess::MergedChannels);
    checks.start(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("--propagation"),
        QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
        QStringLiteral(PIXORANDA_EXECUTABLE), QStringLiteral(PIXORANDA_SDK_CLIENT), dataHome() });
    ASSERT_TRUE(checks.waitForFinished(120000));
    const std::string output = checks.readAll().toStdString();
    EXPECT_EQ(checks.exitCode(), 0) << output;
    EXPECT_NE(output.find("all checks passed"), std::string::npos) << output;
    // A relay started by the old road left an application in the default place.
    QFile stray(QDir::homePath() + QStringLiteral("/.local/share/Pixoranda/instance.lock"));
    if (stray.open(QIODevice::ReadOnly))
        ::kill(pid_t(stray.readLine().trimmed().toInt()), SIGKILL);
    Relay next;
    EXPECT_EQ(member(next.ask("fresh"), "result"), emptyResult) << next.log();
    stopApplication();
}
