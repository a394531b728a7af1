/*
 * Tests the relay that carries JSON lines between a client's standard streams and the
 * application's Unix socket. The test plays the client: the StdioRelay fixture starts the relay as
 * a child process, writes to its input and collects its output in m_output, which has to be
 * cleared before the relay is started again. The far side is either a ScriptedServer on a thread
 * of the test or a FakeApplication, a process that can quit. Where timing matters, a RelayGate
 * holds the relay at a named step through files in a shared folder. The RelayPieces tests call the
 * relay's functions directly.
 */
#include "mcp/MCPStdioRelay.h"
#include "model/Json.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pixoranda;
using namespace std::chrono_literals;

namespace {

// A server on a Unix socket that records every line and answers as the test says, in `chunk`-byte
// pieces. The relay's probes count as connections too.
class ScriptedServer {
public:
    // The bytes to send, and whether to close the connection after them.
    struct Reply {
        std::string bytes;
        bool close = false;
    };
    using Answer = std::function<Reply(const std::string& line)>;

    // The socket is already listening when the constructor returns, so a relay started afterwards
    // can connect at once. With the default chunk of 1 MiB, ordinary replies go out in one piece.
    ScriptedServer(const std::string& path, Answer answer, std::size_t chunk = 1 << 20)
        : m_answer(std::move(answer))
        , m_chunk(chunk)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Linux gives sun_path 108 bytes and snprintf keeps one for the terminator, so a path of
        // 107 bytes still fits whole.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        // Binding fails where a file already exists, hence the unlink before it; it lets a later
        // server take over the same path.
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listening socket wakes a waiting accept(), and the descriptor is closed after
    // the join so that the thread can't meet a reused number. The join also waits for a connection
    // still being served, so the relay should have ended by then.
    ~ScriptedServer()
    {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    std::vector<std::string> lines()
    {
        // The serving thread may be adding a line at this moment, so the caller gets a copy made
        // under the lock.
        const std::lock_guard lock(m_lock);
        return m_lines;
    }
    int connections() const { return m_connections; }

private:
    // Serves one connection at a time; another one waits in the listen queue until the current one
    // ends.
    void serve()
    {
        while (!m_stopping) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            ++m_connections;
            // A read may end in the middle of a line, so the unfinished rest stays here for the
            // next read. It starts empty for each connection.
            std::string pending;
            char buffer[65536];
            bool open = true;
            while (open) {
                const ssize_t count = ::read(client, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                pending.append(buffer, std::size_t(count));
                // Checking `open` first drops lines that arrived together with one whose reply
                // closes the connection.
                for (std::size_t end; open && (end = pending.find('\n')) != std::string::npos;) {
                    // The line feed stays on the line, so recorded lines can be compared directly
                    // with what request() returns.
                    const std::string line = pending.substr(0, end + 1);
                    pending.erase(0, end + 1);
                    {
                        // Held just for the append. An answer function may sleep for seconds, and
                        // lines() must not be blocked meanwhile.
                        const std::lock_guard lock(m_lock);
                        m_lines.push_back(line);
                    }
                    const Reply reply = m_answer(line);
                    const std::string& bytes = reply.bytes;
                    for (std::size_t at = 0; at < bytes.size(); at += m_chunk) {
                        // MSG_NOSIGNAL turns writing to a closed connection into an error; the
                        // SIGPIPE would otherwise end the test program.
                        if (::send(client, bytes.data() + at, std::min(m_chunk, bytes.size() - at), MSG_NOSIGNAL) <= 0)
                            break;
                        // The pause applies to split replies alone and makes it likely that the
                        // relay sees the pieces in separate reads.
                        if (m_chunk < bytes.size())
                            std::this_thread::sleep_for(1ms);
                    }
                    open = !reply.close;
                }
            }
            ::close(client);
        }
    }

    Answer m_answer;
    std::size_t m_chunk;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_connections { 0 };
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// {"jsonrpc": "2.0", "id": <the request's id>, "result": {}} for every request with an id.
ScriptedServer::Reply echoResult(const std::string& line)
{
    // Parsing without exceptions lets a blank or broken line through as a non-object, which gets
    // an empty reply.
    const Json request = Json::parse(line, nullptr, false);
    if (!request.is_object() || !request.contains("id"))
        return {};
    return { Json { { "jsonrpc", "2.0" }, { "id", request["id"] }, { "result", Json::object() } }.dump() + "\n" };
}

std::string request(const Json& id, const char* method = "ping")
{
    // The same id and method give the same bytes each time, so a test can call this again to state
    // what the server should have received.
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", method } }.dump() + "\n";
}

class StdioRelay : public ::testing::Test {
protected:
    // Under /tmp to keep the socket path short, since a Unix socket address has little room. It is
    // declared first because the paths below are built from it.
    QTemporaryDir folder { QStringLiteral("/tmp/pxrelay-XXXXXX") };
    std::string socket = folder.path().toStdString() + "/mcp.sock";
    // Start requests leave one line each in this file, which starts() counts.
    QString marks = folder.path() + QStringLiteral("/starts");
    QProcess relay;

    void start(double timeout = 0.3) { start(socket, timeout); }
    void start(const std::string& socketPath, double timeout, const QString& gate = {})
    {
        // The gate's folder is a fourth argument, passed when a test gives one.
        QStringList arguments { QString::fromStdString(socketPath), QString::number(timeout), marks };
        if (!gate.isEmpty())
            arguments << gate;
        relay.start(QStringLiteral(PIXORANDA_RELAY_HARNESS), arguments);
        ASSERT_TRUE(relay.waitForStarted());
    }
    // No event loop runs in these tests, so the waiting call is what moves the data. For a very
    // long line it may return early, and later waits such as the one in readLines push out the
    // rest.
    void send(std::string_view bytes) { relay.write(bytes.data(), qint64(bytes.size())); relay.waitForBytesWritten(); }
    // Output lines until `count` have come or the time is up.
    std::vector<std::string> readLines(std::size_t count, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Counts the lines collected since m_output was last cleared, not new ones: readLines(2)
        // after readLines(1) waits for one more and returns both.
        while (std::chrono::steady_clock::now() < deadline && std::ranges::count(m_output, '\n') < qsizetype(count)) {
            relay.waitForReadyRead(100);
            m_output += relay.readAllStandardOutput().toStdString();
        }
        std::vector<std::string> lines;
        // Splits what has been collected so far and leaves out a tail without a line feed. With a
        // timeout of 0 this is all that happens, which serves for output gathered after the relay
        // has ended.
        for (std::size_t start = 0, end; (end = m_output.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(m_output.substr(start, end - start));
        return lines;
    }
    // Ends the relay by closing its input, the way a client does, and expects it to exit by itself
    // with code 0. Remaining output is added to m_output; the return value is the log from
    // standard error.
    std::string finish()
    {
        relay.closeWriteChannel();
        EXPECT_TRUE(relay.waitForFinished(5000));
        // Checked along with the code, since an exit code means nothing after a crash.
        EXPECT_EQ(relay.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(relay.exitCode(), 0);
        m_output += relay.readAllStandardOutput().toStdString();
        return relay.readAllStandardError().toStdString();
    }
    int starts() const
    {
        QFile file(marks);
        // A missing file counts as no starts, which is the state before the first one.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    std::string m_output;
};

// The steps a relay started with this gate has reached, and the holds that keep it at one.
class RelayGate {
public:
    QString path() const { return m_folder.path(); }
    // An empty file is the whole signal. To be sure of stopping the relay, it has to exist before
    // the relay gets to that step.
    void hold(const char* step) const { QFile(holdFile(step)).open(QIODevice::WriteOnly); }
    void release(const char* step) const { QFile::remove(holdFile(step)); }
    bool hasReached(const char* step) const
    {
        QFile steps(m_folder.path() + QStringLiteral("/steps"));
        // Whole lines are compared, so a step whose name merely contains this one does not count.
        return steps.open(QIODevice::ReadOnly) && steps.readAll().split('\n').contains(QByteArray(step));
    }
    // Until the relay reaches `step` or `gone` says it has ended.
    bool waitFor(const char* step, const std::function<bool()>& gone = [] { return false; }) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!hasReached(step)) {
            // The ten second limit keeps a test from hanging on a step that does not come; `gone`
            // gives up earlier.
            if (gone() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

private:
    QString holdFile(const char* step) const { return m_folder.path() + QStringLiteral("/hold-") + QLatin1String(step); }
    QTemporaryDir m_folder { QStringLiteral("/tmp/pxgate-XXXXXX") };
};

// A process serving the socket that takes requests, answers none and quits on cue, closing its
// connections before its listening socket as the application does.
class FakeApplication {
public:
    FakeApplication(const std::string& socket, const QString& linesFile)
        : m_lines(linesFile)
    {
        // The fake writes the lines it takes to a file, because it is a process of its own and
        // shares no memory with the test.
        m_process.start(QStringLiteral(PIXORANDA_FAKE_APPLICATION), { QString::fromStdString(socket), linesFile });
        m_process.waitForStarted();
        // Returning before the socket exists would let the relay find nothing to connect to and
        // ask for a start.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!QFile::exists(QString::fromStdString(socket)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
    }
    // Ends the process even when a failed assertion leaves the test early.
    ~FakeApplication() { quit(); }
    // Lines it has taken.
    int taken() const
    {
        QFile file(m_lines);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    bool waitUntilTaken(int count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (taken() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        return taken() >= count;
    }
    // SIGTERM, and its end waited for.
    void quit()
    {
        // Makes a second call harmless: a test may quit the application itself before the
        // destructor does.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // A process that ignores the signal for five seconds is killed, and the wait below then
        // collects it.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QString m_lines;
    QProcess m_process;
};

}

TEST_F(StdioRelay, LinesGoOutWholeInOrderHoweverTheyCome)
{
    ScriptedServer server(socket, echoResult);
    start();
    // Two requests in a single write, then one sent byte by byte, then a blank line: the relay has
    // to find line ends by itself and not rely on how the bytes arrive.
    send(request(1) + request(2));
    for (const char byte : request("three"))
        send(std::string_view(&byte, 1));
    send("\n");
    // Over 5000 characters, to run well past the 1200 that the log keeps of a line.
    const std::string toolCall = R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":")" + std::string(5000, 'x') + "\"}}\n";
    send(toolCall);
    // Five lines go in and four replies come out, because the blank line is passed on but carries
    // no id to answer.
    const std::vector<std::string> lines = readLines(4);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Json::parse(lines[i])["id"], (std::initializer_list<Json> { 1, 2, "three", 4 }.begin()[i]));
    EXPECT_EQ(server.lines(), (std::vector<std::string> { request(1), request(2), request("three"), "\n", toolCall }));
    EXPECT_EQ(server.connections(), 1); // the connection that answered is the one used
    EXPECT_EQ(starts(), 0);
    const std::string log = finish();
    // The first 1200 characters followed directly by a line feed show where the log cuts the line;
    // the next check confirms that character 1201 is missing.
    EXPECT_NE(log.find("[pixoranda-mcp] client sent: " + toolCall.substr(0, 1200) + "\n"), std::string::npos);
    EXPECT_EQ(log.find(toolCall.substr(0, 1201)), std::string::npos);
}

TEST_F(StdioRelay, LargeRepliesArriveWholeAndUnchanged)
{
    const std::string big = R"({"jsonrpc":"2.0","id":1,"result":{"data":")" + std::string(1 << 20, 'b') + "\"}}\n";
    // In pieces of 4096 bytes the reply of just over 1 MiB takes 257 sends, so the relay has to
    // put it together from many reads.
    ScriptedServer server(socket, [&](const std::string&) { return ScriptedServer::Reply { big }; }, 4096);
    start();
    send(request(1));
    const std::vector<std::string> lines = readLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0] + "\n", big);
    finish();
}

TEST_F(StdioRelay, NothingToReachAnswersRequestsWithTheirOwnIdsAndNotificationsWithNothing)
{
    start(0.2);
    // The last request's answer shows that the notification's attempts are over.
    send(request("abc") + request(7) + request(nullptr) + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n"
        + request("last"));
    // Four replies for five lines: the notification has no id and so gets none. An id of null
    // still counts as a request and is answered with null.
    const std::vector<std::string> lines = readLines(4);
    ASSERT_EQ(lines.size(), 4u);
    const std::string message = "Pixoranda isn't running and couldn't be started. Open Pixoranda from your applications menu, then try again.";
    for (std::size_t i = 0; i < 3; ++i) {
        const Json reply = Json::parse(lines[i]);
        EXPECT_EQ(reply["id"], (std::initializer_list<Json> { "abc", 7, nullptr }.begin()[i]));
        EXPECT_EQ(reply["error"], (Json { { "code", -32000 }, { "message", message } }));
    }
    EXPECT_EQ(Json::parse(lines[3])["id"], "last");
    const std::string log = finish();
    // Counted again after the relay has ended, so that a late reply to the notification would be
    // noticed.
    EXPECT_EQ(std::ranges::count(m_output, '\n'), 4);
    // Two attempts per line, each asking for a start.
    EXPECT_EQ(starts(), 10);
    EXPECT_NE(log.find("[pixoranda-mcp] Starting Pixoranda\u2026\n"), std::string::npos);
    // A line that is not JSON has no id to answer to, so no error line is made for it.
    EXPECT_EQ(relayErrorLine("not json\n"), std::nullopt);
}

// Ids nested far deeper than any reply can be written: the client hears of them as the
// application would answer them, and the relay lives on.
TEST_F(StdioRelay, NothingToReachAnswersRequestsTooDeepToReadWithAParseError)
{
    constexpr int depth = 100'000;
    std::string arrays, objects;
    // Builds `[[[…]]]` and `{"a":{"a":…1}}`, each 100,000 levels deep, with the closing brackets
    // added after the loop.
    for (int i = 0; i < depth; ++i)
        arrays += '[', objects += "{\"a\":";
    arrays += std::string(depth, ']');
    objects += "1" + std::string(depth, '}');
    // `id` is the one expected in the reply: null where the line is too deep to read it from, the
    // request's own for a readable line, and nothing where no reply may come.
    struct Case { std::string line; std::optional<Json> id; };
    const std::vector<Case> cases {
        { R"({"jsonrpc":"2.0","id":)" + arrays + R"(,"method":"ping"})" "\n", nullptr },
        { R"({"jsonrpc":"2.0","id":)" + objects + R"(,"method":"ping"})" "\n", nullptr },
        { R"({"jsonrpc":"2.0","method":"notifications/x","params":)" + arrays + "}\n", std::nullopt },
        { R"({"jsonrpc":"2.0","method":"ping","id":"after"})" "\n", "after" },
    };
    start(0.05);
    for (const Case& line : cases)
        send(line.line);
    const std::vector<std::string> lines = readLines(3);
    const std::string log = finish();
    ASSERT_EQ(std::ranges::count(m_output, '\n'), 3) << log;
    // Moves on just for cases that expect a reply, which keeps the replies in step although the
    // notification has none.
    std::size_t next = 0;
    for (const Case& line : cases) {
        if (!line.id)
            continue;
        const Json reply = Json::parse(lines[next++]);
        EXPECT_EQ(reply["id"], *line.id);
        // A null id marks the parse error, -32700. The readable request after it gets the usual
        // -32000, which shows that the relay carried on.
        EXPECT_EQ(reply["error"]["code"], line.id->is_null() ? -32700 : -32000);
    }
    EXPECT_EQ(Json::parse(lines[0])["error"]["message"], "Parse error");
}

// A line past the application's own 64 MiB is refused as soon as it passes it, whatever follows;
// the bytes up to its line feed are dropped and the next request goes through as usual.
TEST_F(StdioRelay, ALineLongerThanTheApplicationTakesIsRefusedAtOnce)
{
    ScriptedServer server(socket, echoResult);
    start();
    // 128 MiB without a line feed. The refusal has to arrive while the line is still unfinished,
    // so the relay cannot be waiting for its end.
    send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + std::string(128u << 20, 'x'));
    const std::vector<std::string> refused = readLines(1, 2000);
    ASSERT_EQ(refused.size(), 1u);
    const Json error = Json::parse(refused[0]);
    // The refused line did begin with an id of 1, yet the refusal carries null.
    EXPECT_EQ(error["id"], nullptr);
    EXPECT_EQ(error["error"]["code"], -32700);
    EXPECT_NE(error["error"]["message"].get<std::string>().find("64 MiB"), std::string::npos);
    // The first part ends the refused line and the second is a new request in the same write. The
    // relay must drop exactly up to the line feed, so the server sees request 2 and nothing of the
    // rest.
    send(std::string(1000, 'y') + "\"}}\n" + request(2));
    const std::vector<std::string> lines = readLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Json::parse(lines[1])["id"], 2);
    EXPECT_EQ(server.lines(), std::vector<std::string> { request(2) });
    const std::string log = finish();
    EXPECT_NE(log.find("64 MiB"), std::string::npos);
}

// The limit is the application's own: a line of one byte less than 64 MiB before its line feed
// is delivered whole; one of 64 MiB is refused even when its line feed comes with it.
TEST_F(StdioRelay, TheLongestLineTheApplicationTakesGoesThroughWhole)
{
    ScriptedServer server(socket, echoResult);
    start();
    // `length` leaves out the line feed. The 3 stands for the closing `"}}`, so head, padding and
    // ending add up to `length`, and the line feed makes it one more.
    const auto lineOf = [](int id, std::size_t length) {
        const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"pad":")";
        return head + std::string(length - head.size() - 3, 'p') + "\"}}\n";
    };
    const std::size_t limit = 64u << 20;
    // The limit is 67,108,864 bytes. The first line has one byte less before its line feed and
    // passes; the second has exactly that many and is refused.
    const std::string longest = lineOf(1, limit - 1), refused = lineOf(2, limit);
    ASSERT_EQ(longest.size(), limit);
    send(longest);
    send(refused);
    send(request(3));
    const std::vector<std::string> lines = readLines(3, 20000);
    ASSERT_EQ(lines.size(), 3u);
    // The refusal comes from the relay at once, the replies when the server has answered.
    std::multiset<std::string> answers;
    for (const std::string& line : lines) {
        const Json reply = Json::parse(line);
        answers.insert(reply.contains("error") ? "refused " + reply["error"]["code"].dump() + " " + reply["id"].dump()
                                               : "answered " + reply["id"].dump());
    }
    EXPECT_EQ(answers, (std::multiset<std::string> { "answered 1", "answered 3", "refused -32700 null" }));
    const std::vector<std::string> received = server.lines();
    ASSERT_EQ(received.size(), 2u);
    // Compared as a bool so that a failure does not print two lines of 64 MiB each.
    EXPECT_TRUE(received[0] == longest);
    EXPECT_EQ(received[1], request(3));
    finish();
}

// A path longer than a Unix socket address holds is named as what is wrong, at once: no
// application could listen there, so none is started or waited for.
TEST_F(StdioRelay, ASocketPathTooLongForAUnixSocketIsNamed)
{
    // Pads the name to the exact length, with 5 for ".sock". A folder path of 19 characters plus
    // the slash makes 20, so 107 needs 82 letters.
    const auto pathOf = [&](std::size_t length) {
        const std::string head = folder.path().toStdString() + "/";
        return head + std::string(length - head.size() - 5, 'd') + ".sock";
    };
    struct Case { std::size_t length; bool served; };
    // 107 is the longest that leaves room for the terminator in the 108 bytes of sun_path; 108 is
    // one too many and 300 is far beyond.
    for (const auto& [length, served] : std::initializer_list<Case> { { 107, true }, { 108, false }, { 300, false } }) {
        const std::string path = pathOf(length);
        ASSERT_EQ(path.size(), length);
        std::optional<ScriptedServer> server;
        if (served)
            server.emplace(path, echoResult);
        m_output.clear();
        start(path, 5);
        send(request(1));
        const std::vector<std::string> lines = readLines(1, 3000);
        const std::string log = finish();
        ASSERT_EQ(lines.size(), 1u) << length;
        const Json reply = Json::parse(lines[0]);
        if (served) {
            EXPECT_EQ(reply["result"], Json::object()) << length;
            continue;
        }
        EXPECT_EQ(reply["error"]["code"], -32000);
        const std::string message = reply["error"]["message"];
        // The message has to give both the path and the limit of 107, so that the user can see
        // what to shorten.
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("107"), std::string::npos) << message;
        EXPECT_NE(log.find(path), std::string::npos) << log;
        EXPECT_EQ(log.find("Starting Pixoranda"), std::string::npos) << log;
    }
    // Holds for the three runs together, as the file of starts is not cleared between them.
    EXPECT_EQ(starts(), 0);
}

TEST_F(StdioRelay, TheEndOfInputEndsTheRelayAtOnceWithACallPending)
{
    ScriptedServer server(socket, [](const std::string&) { std::this_thread::sleep_for(3s); return ScriptedServer::Reply {}; });
    start();
    send(request(1, "tools/call"));
    // Waits until the server has the request, since closing the input sooner could test a call
    // that was not yet delivered. The server records a line before it works on the answer, so the
    // long sleep does not delay this.
    while (server.lines().empty())
        std::this_thread::sleep_for(10ms);
    const auto begun = std::chrono::steady_clock::now();
    finish();
    // The server sleeps for 3 seconds, so ending in under 2 shows that the relay did not wait for
    // it. The output is then parsed as a single document, which a second reply would break.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
    // The call the application sat on is answered by the relay, once.
    EXPECT_EQ(Json::parse(m_output), (Json { { "jsonrpc", "2.0" }, { "id", 1 },
        { "error", Json { { "code", -32000 }, { "message", relayStalledMessage } } } }));
}

// Requests piped in and the input closed at once, as `printf … | pixoranda --mcp` does: every
// one is delivered and its reply passed on, whether the application runs or has to be started.
TEST_F(StdioRelay, RequestsPipedBeforeTheInputEndsAreAllAnswered)
{
    const auto slowEcho = [](const std::string& line) {
        std::this_thread::sleep_for(400ms); // together longer than the relay's patience
        return echoResult(line);
    };
    struct Case { const char* what; bool running; };
    for (const auto& [what, running] : std::initializer_list<Case> { { "running", true }, { "started", false } }) {
        SCOPED_TRACE(what);
        // Created anew in each round and destroyed at its end, which frees the path for the next
        // round's server.
        std::optional<ScriptedServer> server;
        if (running)
            server.emplace(socket, slowEcho);
        m_output.clear();
        start(5);
        send(request(1, "initialize") + request(2, "tools/call") + request(3, "tools/list"));
        // Closed before a reply has been read, so the relay knows that its input is over while
        // three requests are still open.
        relay.closeWriteChannel();
        if (!running) {
            std::this_thread::sleep_for(600ms); // the application starting
            server.emplace(socket, slowEcho);
        }
        ASSERT_TRUE(relay.waitForFinished(10000));
        EXPECT_EQ(relay.exitCode(), 0);
        m_output += relay.readAllStandardOutput().toStdString();
        // The relay has ended and its output is collected, so this merely splits it into lines.
        const std::vector<std::string> lines = readLines(3, 0);
        ASSERT_EQ(lines.size(), 3u) << m_output;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Json::parse(lines[i]), (Json { { "jsonrpc", "2.0" }, { "id", int(i) + 1 }, { "result", Json::object() } }));
        EXPECT_EQ(server->lines(), (std::vector<std::string> { request(1, "initialize"), request(2, "tools/call"), request(3, "tools/list") }));
        // Three requests were waiting, but the application must be started just once.
        EXPECT_EQ(starts(), running ? 0 : 1);
        // Clears the count of starts for the next round.
        QFile::remove(marks);
    }
}

TEST_F(StdioRelay, ARelayReconnectsAfterTheServerClosesAndDropsAHalfReply)
{
    // The first request is answered and the connection closed; "half" gets half a reply before the
    // connection closes, so the relay answers it, saying the server went on without it; the rest
    // are answered.
    ScriptedServer server(socket, [](const std::string& line) {
        if (line == request(1))
            return ScriptedServer::Reply { echoResult(line).bytes, true };
        if (line == request("half"))
            return ScriptedServer::Reply { R"({"jsonrpc":"2.0","id":"half","res)", true };
        return echoResult(line);
    });
    start(2);
    send(request(1));
    ASSERT_EQ(readLines(1).size(), 1u);
    // Gives the relay time to notice that the connection was closed, so that the next request has
    // to open a new one.
    std::this_thread::sleep_for(200ms);
    send(request(2));
    send(request("half"));
    std::this_thread::sleep_for(300ms);
    send(request(3));
    const std::vector<std::string> lines = readLines(4, 5000);
    const std::string log = finish();
    // A piece of the broken reply passed on to the client would fail here as invalid JSON.
    for (const std::string& line : lines)
        EXPECT_TRUE(Json::accept(line)) << line;
    ASSERT_EQ(lines.size(), 4u);
    // Sorted by id because the order of the replies is not what is tested. The keys are dumped
    // JSON, so the string id keeps its quotes: `"half"`, but a plain `3`.
    std::map<std::string, Json> replies;
    for (const std::string& line : lines)
        replies[Json::parse(line)["id"].dump()] = Json::parse(line);
    EXPECT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies["\"half\""]["error"], (Json { { "code", -32000 }, { "message", relayDroppedMessage } }));
    EXPECT_EQ(replies["3"]["result"], Json::object());
    EXPECT_NE(log.find("Pixoranda closed the connection; will reconnect on the next request."), std::string::npos);
    EXPECT_NE(log.find("of a reply that never ended"), std::string::npos);
    // The server closes after request 1 and again after "half", so three connections are the least
    // that can answer everything; probes may add more.
    EXPECT_GE(server.connections(), 3);
}

// A request the connection's end leaves unanswered is told the application's refusal only when
// its first reply was that refusal: another error with the same code says nothing of the end.
TEST_F(StdioRelay, ALostRequestIsToldTheRefusalOnlyAfterTheRefusalItself)
{
    const std::string refusal = "Pixoranda is already serving 32 agent connections. Close one of them (or restart the assistant), then try again.";
    struct Case { std::string firstError; std::string lostMessage; };
    // Both first replies carry the code -32000 and differ in their message alone, so the relay has
    // to look at the text to tell them apart.
    for (const auto& [firstError, lostMessage] : std::initializer_list<Case> {
             { refusal, refusal },
             { "The tool pixoranda_status ended without an answer.", relayDroppedMessage },
         }) {
        SCOPED_TRACE(firstError);
        ScriptedServer server(socket, [&](const std::string& line) {
            if (line == request(1))
                return ScriptedServer::Reply { Json { { "jsonrpc", "2.0" }, { "id", 1 },
                    { "error", Json { { "code", -32000 }, { "message", firstError } } } }.dump() + "\n" };
            // Closes without sending a byte, which leaves the request lost and the relay to
            // explain it.
            return ScriptedServer::Reply { {}, true };
        });
        m_output.clear();
        start(2);
        send(request(1));
        // The first error must have reached the client before the next request goes out, because
        // the relay's later answer depends on it.
        ASSERT_EQ(readLines(1).size(), 1u);
        send(request("lost"));
        const std::vector<std::string> lines = readLines(2, 5000);
        finish();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(Json::parse(lines[1]), (Json { { "jsonrpc", "2.0" }, { "id", "lost" },
            { "error", Json { { "code", -32000 }, { "message", lostMessage } } } }));
    }
}

TEST_F(StdioRelay, ASocketOfAnotherUserGetsNoByte)
{
    // Switching to another user takes root, and the other user's server is a small Python script;
    // without these the test is skipped.
    if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "needs root and setpriv to serve a socket as another user";
    // Opens the folder to everybody, as the other user has to create a socket in it. Qt's flags
    // use one hex digit each for owner, user, group and others, with 7 for read, write and
    // execute.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::Permissions(0x7777)));
    const QString received = folder.path() + QStringLiteral("/received");
    QProcess other;
    // The script creates the empty output file after it has begun to listen, so the file's
    // existence tells the test that the socket is ready. Whatever a connection sends is then
    // appended to it.
    other.start(QStringLiteral("setpriv"), { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
        QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
        QStringLiteral("import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen(4)\n"
                       "open(sys.argv[2],'wb').close()\n"
                       "while True:\n c,_=s.accept()\n d=c.recv(65536)\n open(sys.argv[2],'ab').write(d)\n c.close()\n"),
        QString::fromStdString(socket), received });
    ASSERT_TRUE(other.waitForStarted());
    // Waits up to 500 × 10 ms, or five seconds.
    for (int i = 0; i < 500 && !QFile::exists(received); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(QFile::exists(received)) << other.readAllStandardError().toStdString();
    start(0.2);
    send(request(1));
    const std::vector<std::string> lines = readLines(1);
    const std::string log = finish();
    other.kill();
    other.waitForFinished();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Json::parse(lines[0])["error"]["code"], -32000);
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The error reply alone would not prove the point: the request must not have been written to
    // the foreign socket at all.
    EXPECT_TRUE(file.readAll().isEmpty());
}

TEST(RelayPieces, WritesRetryUntilEverythingIsOutAndLinesAreJsonOnly)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Writing nothing counts as success.
    EXPECT_TRUE(writeAllBytes(pipeFds[1], ""));
    EXPECT_TRUE(writeAllBytes(pipeFds[1], "abc"));
    char buffer[4] {};
    // Three bytes are read into four, so the last one stays zero and ends the string for the
    // comparison.
    EXPECT_EQ(::read(pipeFds[0], buffer, 3), 3);
    EXPECT_STREQ(buffer, "abc");
    ::close(pipeFds[0]);
    // With the reading end closed, a write would end the process by SIGPIPE; ignored, the signal
    // becomes an error that writeAllBytes reports as false.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeAllBytes(pipeFds[1], "lost"));
    ::close(pipeFds[1]);
    // Neither an array nor an object without an id gets an error line. An id that is itself an
    // object does, with the line feed that ends a message.
    EXPECT_EQ(relayErrorLine("[1, 2]\n"), std::nullopt);
    EXPECT_EQ(relayErrorLine("{\"method\": \"x\"}\n"), std::nullopt);
    EXPECT_EQ(relayErrorLine("{\"id\": {\"a\": 1}}\n")->back(), '\n');
    EXPECT_FALSE(relayAppBundleURL().empty());
}

namespace {

// Sets an environment variable, or removes it, for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        // Copied into a string, because the pointer from getenv may not survive the change that
        // follows.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        // A variable that did not exist before is removed again, which is different from leaving
        // it empty.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Kept as a pointer and used again in the destructor, so the name has to outlive the object,
    // as a literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

}

// The desktop's entries come from a "systemctl" helper that the relay always waits for, whether
// it answers at once or never: a helper left unwaited could be reaped by the system and its
// number given to another process, which a late signal would then hit.
TEST(RelayPieces, TheDesktopEnvironmentHelperIsAlwaysWaitedFor)
{
    QTemporaryDir bin;
    const std::string pidFile = bin.path().toStdString() + "/pid";
    struct Case { const char* name; std::string body; std::vector<std::string> entries; };
    const std::vector<Case> cases {
        { "answers", "printf 'DISPLAY=:77\\nXAUTHORITY=/tmp/auth\\nHOME=/elsewhere\\n'\n", { "DISPLAY=:77", "XAUTHORITY=/tmp/auth" } },
        { "never answers", "exec sleep 30\n", {} },
    };
    for (const Case& helper : cases) {
        QFile script(bin.path() + QStringLiteral("/systemctl"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // `$$` is the shell's own process id. In the second case `exec` puts sleep in the shell's
        // place under the same id, so the file names the relay's direct child either way.
        script.write(QByteArray::fromStdString("#!/bin/sh\necho $$ > " + pidFile + "\n" + helper.body));
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing.
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        std::vector<std::string> entries;
        {
            // The test's folder comes first, so its script is found before a real systemctl; the
            // system folders stay on the path for the `sleep` the script runs.
            const ScopedVariable path("PATH", bin.path().toStdString() + ":/usr/bin:/bin");
            // With these unset, the entries that come back can only be the helper's.
            const ScopedVariable display("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt),
                authority("XAUTHORITY", std::nullopt);
            entries = relayDesktopEnvironment();
        }
        EXPECT_EQ(entries, helper.entries) << helper.name;
        QFile written(QString::fromStdString(pidFile));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << helper.name;
        const pid_t child = pid_t(written.readAll().trimmed().toInt());
        ASSERT_GT(child, 0);
        errno = 0;
        // Asks without blocking whether the child is still there to be waited for. 0 would mean it
        // is running and its own id that it had ended unclaimed; -1 with ECHILD means it has been
        // collected already.
        EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1) << helper.name << ": left for someone else to wait for";
        EXPECT_EQ(errno, ECHILD) << helper.name;
        // Removed so that the next case cannot read this one's process id.
        written.remove();
    }
}

// Eight captures are with the application when it quits, and the relay's input closes at each
// step of that quit: before the connection ends, while the relay works out why it ended, and once
// it has answered. Each request is answered once, with the quit, before the relay exits.
TEST_F(StdioRelay, EveryRequestLeftWithAQuittingApplicationIsAnsweredOnceWheneverTheInputCloses)
{
    enum class CloseInput { beforeTheConnectionEnds, whileTheReaderWorksOutWhy, afterTheReaderAnswered };
    struct Case { const char* what; CloseInput when; };
    const std::initializer_list<Case> cases {
        { "before the connection ends", CloseInput::beforeTheConnectionEnds },
        { "while the reader works out why", CloseInput::whileTheReaderWorksOutWhy },
        { "after the reader answered", CloseInput::afterTheReaderAnswered },
    };
    constexpr int captures = 8;
    for (const auto& [what, when] : cases) {
        SCOPED_TRACE(what);
        m_output.clear();
        // A file of its own for each case, so that the count of lines taken starts at zero.
        const QString taken = folder.path() + QStringLiteral("/taken-") + QString::number(int(when));
        FakeApplication application(socket, taken);
        const RelayGate gate;
        // Placed before the relay starts, so the relay cannot pass the step unheld.
        if (when == CloseInput::whileTheReaderWorksOutWhy)
            gate.hold("connectionEnded");
        start(socket, 5, gate.path());
        for (int id = 1; id <= captures; ++id)
            send(Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
                { "params", { { "name", "pixoranda_capture" }, { "arguments", Json::object() } } } }.dump() + "\n");
        // The eight requests must be with the application before it quits, or the relay might
        // still be delivering some of them.
        ASSERT_TRUE(application.waitUntilTaken(captures));
        const auto ended = [&] { return relay.state() == QProcess::NotRunning; };
        switch (when) {
        case CloseInput::beforeTheConnectionEnds:
            relay.closeWriteChannel();
            // Reaching this step shows that the relay has seen the end of its input, so the
            // connection ends after it and not before.
            ASSERT_TRUE(gate.waitFor("finishing"));
            application.quit();
            break;
        case CloseInput::whileTheReaderWorksOutWhy:
            application.quit();
            // The relay is now held after the connection has ended and before it has answered, and
            // the input is closed in that gap.
            ASSERT_TRUE(gate.waitFor("connectionEnded"));
            relay.closeWriteChannel();
            // Not asserted: whether the step is reached or the wait gives up, the hold has to be
            // lifted next so that the reader can go on.
            gate.waitFor("finishing", ended);
            gate.release("connectionEnded");
            break;
        case CloseInput::afterTheReaderAnswered:
            application.quit();
            // Eight lines on the output prove that the answers came while the input was still
            // open.
            ASSERT_EQ(readLines(captures).size(), std::size_t(captures));
            relay.closeWriteChannel();
            break;
        }
        ASSERT_TRUE(relay.waitForFinished(5000));
        EXPECT_EQ(relay.exitCode(), 0);
        m_output += relay.readAllStandardOutput().toStdString();
        const std::string log = relay.readAllStandardError().toStdString();
        // Counts replies by id, so a request answered twice shows up as 2 and is not hidden by the
        // first answer.
        std::map<Json, int> answers;
        for (const std::string& line : readLines(0, 0)) {
            const Json reply = Json::parse(line, nullptr, false);
            EXPECT_EQ(reply["error"], (Json { { "code", -32000 }, { "message", relayAppQuitMessage } })) << line;
            ++answers[reply["id"]];
        }
        EXPECT_EQ(answers.size(), std::size_t(captures)) << log;
        for (const auto& [id, times] : answers)
            EXPECT_EQ(times, 1) << id;
        // Together with eight ids seen once each, eight line feeds leave no room for a further
        // line or an unfinished one.
        EXPECT_EQ(std::ranges::count(m_output, '\n'), captures) << log;
    }
}

// The relay shuts its connection itself once every answer is out and its input has ended: that
// is no news of the application, whose closing the log reports.
TEST_F(StdioRelay, ARelayEndingItselfDoesNotLogThatTheApplicationClosedTheConnection)
{
    ScriptedServer server(socket, echoResult);
    const RelayGate gate;
    // Keeps the relay alive just before its exit. Otherwise it could end before its reader had
    // written the message this test looks for, and the check would pass by luck.
    gate.hold("exiting");
    start(socket, 2, gate.path());
    send(request(1));
    ASSERT_EQ(readLines(1).size(), 1u);
    relay.closeWriteChannel();
    ASSERT_TRUE(gate.waitFor("exiting"));
    // The reader, woken by the shut connection, has done all it does before the relay ends.
    EXPECT_TRUE(gate.waitFor("readerDone"));
    // Lifted after the reader has finished, so the log read below holds whatever the reader had to
    // say.
    gate.release("exiting");
    ASSERT_TRUE(relay.waitForFinished(5000));
    EXPECT_EQ(relay.exitCode(), 0);
    const std::string log = relay.readAllStandardError().toStdString();
    EXPECT_EQ(log.find("Pixoranda closed the connection"), std::string::npos) << log;
}
