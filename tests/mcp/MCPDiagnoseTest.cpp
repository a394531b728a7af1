/*
 * Runs the command-line check of the MCP connection against a small scripted server and compares
 * the lines it prints and its exit status. The server listens on a Unix socket in a temporary
 * folder and answers from its own thread, while the check runs on the test's thread. Each test
 * writes the replies for the handshake, the tool list and the status call in that order.
 * Afterwards it reads the printed lines and, where needed, the requests the server received.
 * Timeouts are short, so a server that is missing or silent ends a test quickly.
 */
#include "mcp/MCPDiagnose.h"

#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace pixoranda;

namespace {

// A server on a socket of its own that answers the n-th request line with the n-th scripted
// line (none: it keeps quiet and the connection open).
class ScriptedServer final {
public:
    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns, even before the first accept.
    explicit ScriptedServer(std::vector<std::optional<std::string>> script) : m_script(std::move(script))
    {
        m_path = m_folder.path().toStdString() + "/mcp.sock";
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The path is copied without its terminating null, which the zeroed address provides.
        std::memcpy(address.sun_path, m_path.data(), m_path.size());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the sockets down wakes the thread out of accept or recv. The descriptors are closed
    // after that, so the thread never waits on a number that has been given to something else.
    ~ScriptedServer()
    {
        {
            // The serving thread may be taking a connection right now: it checks `m_stopping`
            // under the same lock before it keeps one, so none is left open to wait on.
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            ::shutdown(m_listener, SHUT_RDWR);
            for (const int fd : m_connections)
                ::shutdown(fd, SHUT_RDWR);
        }
        // The lock must be released by now: the thread takes it to drop its connection, and
        // joining while holding it would never end.
        m_thread.join();
        ::close(m_listener);
    }
    const std::string& path() const { return m_path; }
    // The request lines received so far.
    std::vector<std::string> received() const
    {
        // The list is copied under the lock, because the serving thread may still be appending to
        // it.
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Serves one connection after another until accept fails, which is how the destructor's
    // shutdown ends it.
    void serve()
    {
        // The probe of the start-up wait connects and leaves at once; the check's own connection
        // is the one that sends.
        for (;;) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                return;
            {
                const std::lock_guard lock(m_mutex);
                if (m_stopping) {
                    ::close(fd);
                    return;
                }
                m_connections.push_back(fd);
            }
            // Holds the bytes after the last line break, since a request may arrive in pieces or
            // several in one read.
            std::string pending;
            char chunk[4096];
            // Counted per connection, so the probe that connects and leaves uses up none of the
            // script.
            size_t answered = 0;
            for (;;) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                // Zero means that the client closed or the socket was shut down, a negative value
                // an error. Both end this connection.
                if (n <= 0)
                    break;
                pending.append(chunk, size_t(n));
                for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    {
                        const std::lock_guard lock(m_mutex);
                        // Recorded before the reply goes out, so a client that has its answer can
                        // rely on its request being in received().
                        m_received.push_back(pending.substr(0, end));
                    }
                    pending.erase(0, end + 1);
                    if (answered < m_script.size() && m_script[answered]) {
                        const std::string line = *m_script[answered] + "\n";
                        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
                    }
                    // Counts requests that got no reply too, so an empty script entry keeps its
                    // place and the next request gets the next line.
                    ++answered;
                }
            }
            const std::lock_guard lock(m_mutex);
            // Taken off the list and closed under one lock, so the destructor can't shut down a
            // descriptor that is already closed.
            std::erase(m_connections, fd);
            ::close(fd);
        }
    }

    QTemporaryDir m_folder;
    std::string m_path;
    int m_listener = -1;
    mutable std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<int> m_connections;
    std::vector<std::string> m_received;
    // Needs no lock: it is set before the thread starts and just read afterwards.
    std::vector<std::optional<std::string>> m_script;
    std::thread m_thread;
};

struct Outcome {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the check in this process with the printed lines collected instead of written out. The
// reply timeout is in seconds.
Outcome diagnose(const std::string& socketPath, double replyTimeout = 5)
{
    Outcome outcome;
    DiagnoseSettings settings;
    settings.relay.socketPath = [socketPath] { return socketPath; };
    // Starts nothing, so a missing server stays missing and the wait runs out after the 0.5
    // seconds set below.
    settings.relay.startApplication = [] { };
    settings.relay.pollInterval = 0.05;
    settings.relay.startTimeout = 0.5;
    settings.replyTimeout = replyTimeout;
    settings.print = [&](const std::string& line) { outcome.lines.push_back(line); };
    outcome.status = runDiagnose(settings);
    return outcome;
}

// The value is pasted in as it stands, so it must be valid JSON. The id must match the request: 1
// for the handshake, 2 for the tools, 3 for the status.
std::string result(int id, const std::string& value) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + value + "}"; }

// The status tool's report is JSON inside a text block, so it is encoded twice: once as the text,
// once as part of the reply.
std::string statusReply(const Json& report)
{
    const Json text = Json { { "content", Json::array({ Json { { "type", "text" }, { "text", report.dump(2) } } }) } };
    return result(3, text.dump());
}

// Answers with another protocol version than the 2025-06-18 that the check prints, which shows
// that the printed version isn't taken from the reply.
const std::string greeting = result(1, R"({"protocolVersion":"2024-11-05"})");
const std::string nineTools = result(2, R"({"tools":[{},{},{},{},{},{},{},{},{}]})");

// Besides a passed and a failed check, one row has neither "ok" nor "detail", and one has no name
// and values of the wrong types. These must print as failed with empty text rather than stop the
// check.
Json readyReport(bool ready)
{
    return Json { { "ready", ready },
        { "checks", Json::array({ Json { { "check", "Screen Recording permission" }, { "ok", true }, { "detail", "Allowed" } },
                        Json { { "check", "Capture engine" }, { "ok", false }, { "detail", "No display" } },
                        Json { { "check", "Odd" } }, Json { { "ok", "yes" }, { "detail", 5 } } }) } };
}

// Every line but the first three (title, the executable and its version).
std::vector<std::string> body(const Outcome& outcome)
{
    // Too few lines give an empty list, so a check that ended early shows as a mismatch and not as
    // a bad iterator.
    return outcome.lines.size() > 3 ? std::vector<std::string>(outcome.lines.begin() + 3, outcome.lines.end()) : std::vector<std::string> {};
}

}

TEST(MCPDiagnose, AReadyApplicationPrintsEveryLineAndExitsWithZero)
{
    ScriptedServer server({ greeting, nineTools, statusReply(readyReport(true)) });
    const Outcome outcome = diagnose(server.path());
    ASSERT_GE(outcome.lines.size(), 3u);
    EXPECT_EQ(outcome.lines[0], "Pixoranda MCP check");
    EXPECT_EQ(outcome.lines[1].substr(0, 7), "  App: ");
    EXPECT_EQ(outcome.lines[2].substr(0, 11), "  Version: ");
    // The verdict follows the report's "ready" alone: three rows are marked as failed, yet the
    // last line says ready and the status is 0.
    EXPECT_EQ(body(outcome), (std::vector<std::string> {
                                 "  ✓ Pixoranda is running and answering",
                                 "  ✓ MCP handshake (protocol 2025-06-18)",
                                 "  ✓ 9 tools available",
                                 "  ✓ Screen Recording permission: Allowed",
                                 "  ✗ Capture engine: No display",
                                 "  ✗ Odd: ",
                                 "  ✗ : ",
                                 "Ready: Claude can use Pixoranda.",
                             }));
    EXPECT_EQ(outcome.status, 0);
    const std::vector<std::string> received = server.received();
    // Exactly three requests, so the check sends no notification between the handshake and the
    // tool list.
    ASSERT_EQ(received.size(), 3u);
    const Json handshake = Json::parse(received[0]);
    EXPECT_EQ(handshake["params"]["clientInfo"]["name"], "diagnose");
    EXPECT_EQ(handshake["id"], 1);
    EXPECT_FALSE(Json::parse(received[1]).contains("params"));
    EXPECT_EQ(Json::parse(received[2])["params"]["name"], "pixoranda_status");
}

TEST(MCPDiagnose, EachFailureHasItsLineAndStatus)
{
    // The tail holds just the last lines expected, so a row needn't repeat what was printed before
    // its failure.
    struct Case { std::vector<std::optional<std::string>> script; std::vector<std::string> tail; int status; };
    // The row with an empty tool list still ends in "Ready", as the report says so, but its status
    // is 1 because a step failed. A "ready" that is the text "yes" and not a boolean counts as not
    // ready.
    for (const auto& [script, tail, status] : std::initializer_list<Case> {
             { { R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"no"}})" }, { "  ✗ The MCP handshake failed" }, 1 },
             { { greeting, result(2, R"({"tools":[]})"), statusReply(Json { { "ready", true } }) },
                 { "  ✓ MCP handshake (protocol 2025-06-18)", "  ✗ No tools listed", "Ready: Claude can use Pixoranda." }, 1 },
             { { greeting, nineTools, statusReply(readyReport(false)) }, { "Not ready: fix the items marked ✗." }, 1 },
             { { greeting, nineTools, statusReply(Json { { "ready", "yes" } }) }, { "  ✓ 9 tools available", "Not ready: fix the items marked ✗." }, 1 },
             { { greeting, nineTools, result(3, R"({"content":[{"type":"text","text":"not json"}]})") }, { "  ✗ The status tool didn't answer" }, 1 },
             { { greeting, nineTools, result(3, R"({"content":[]})") }, { "  ✗ The status tool didn't answer" }, 1 },
             { { greeting, nineTools, result(3, R"({"content":[{"type":"text","text":"[1]"}]})") }, { "  ✗ The status tool didn't answer" }, 1 },
         }) {
        ScriptedServer server(script);
        const Outcome outcome = diagnose(server.path());
        const std::vector<std::string> lines = body(outcome);
        // Checked first, because stepping back further than the start of the lines would be
        // undefined.
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(tail.size()), lines.end()), tail) << script.back().value_or("");
        EXPECT_EQ(outcome.status, status);
    }
}

TEST(MCPDiagnose, AServerThatNeverAnswersEndsTheCheckAtTheDeadline)
{
    // The request is read and the connection stays open, so nothing but the reply timeout can end
    // the check.
    ScriptedServer server({ std::nullopt });
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = diagnose(server.path(), 0.4);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(body(outcome).back(), "  ✗ The MCP handshake failed");
    EXPECT_EQ(outcome.status, 1);
    // The lower bound shows that the check really waited its 0.4 seconds. The upper one is the
    // helper's default timeout, so the shorter setting must have been used.
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 5);
}

TEST(MCPDiagnose, NoServerIsReportedWithItsSocket)
{
    const QTemporaryDir folder;
    // The folder exists but nothing listens at this path, so connecting fails at once on each try
    // until the start-up time is over.
    const std::string path = folder.path().toStdString() + "/missing.sock";
    const Outcome outcome = diagnose(path);
    EXPECT_EQ(body(outcome), std::vector<std::string> { "  ✗ Couldn't reach Pixoranda (socket " + path + "). Open Pixoranda and try again." });
    EXPECT_EQ(outcome.status, 1);
}
