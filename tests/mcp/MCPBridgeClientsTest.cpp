#include "mcp/MCPBridge.h"
#include "mcp/MCPServer.h"
#include "support/SocketClient.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pixoranda;
using test::SocketClient;

namespace {

std::string request(const std::string& id, const std::string& method, const std::string& params = "{}")
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"method\":\"" + method + "\",\"params\":" + params + "}\n";
}

std::string toolCall(int id, const std::string& tool) { return request(std::to_string(id), "tools/call", "{\"name\":\"" + tool + "\"}"); }

class MCPBridgeClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server.route("answers", MCPServer::synchronousTool([](const Json&) { return Json { { "content", Json::array() } }; }));
        // Returns without answering and without keeping its completion.
        m_server.route("forgets", [](const Json&, MCPServer::ToolDone) { });
        // Keeps its completion a while and lets it go uncalled.
        m_server.route("drops_later", [this](const Json&, MCPServer::ToolDone done) { m_kept.push_back(std::move(done)); });
        m_server.resources = { Json { { "uri", "ui://pixoranda/preview-v5" } } };
        m_server.readResource = [](const std::string& uri) -> std::optional<Json> {
            return Json { { "contents", Json::array({ Json { { "uri", uri } } }) } };
        };
        MCPBridge::socketURLOverride = socketPath();
        m_bridge = std::make_unique<MCPBridge>(m_server);
        m_bridge->start();
        ASSERT_TRUE(m_bridge->isListening());
    }
    void TearDown() override
    {
        m_bridge.reset();
        MCPBridge::socketURLOverride.reset();
    }

    QString socketPath() const { return m_folder.path() + QStringLiteral("/mcp.sock"); }

    // Every reply that comes before the server closes the connection (or a quiet while passes).
    static std::vector<Json> repliesUntilQuiet(SocketClient& client, int quietMs)
    {
        std::vector<Json> replies;
        while (std::optional<Json> reply = client.readReply(quietMs))
            replies.push_back(std::move(*reply));
        return replies;
    }
    static std::set<Json> idsOf(const std::vector<Json>& replies)
    {
        std::set<Json> ids;
        for (const Json& reply : replies)
            ids.insert(reply["id"]);
        return ids;
    }

    QTemporaryDir m_folder { QStringLiteral("/tmp/pxc-XXXXXX") };
    MCPServer m_server;
    std::vector<MCPServer::ToolDone> m_kept;
    std::unique_ptr<MCPBridge> m_bridge;
};

}

// Each client does what scripts and tools really do; every request it got in is answered, and a
// fresh client's ping is answered after it.
TEST_F(MCPBridgeClientsTest, EveryRequestReadIsAnsweredAndTheBridgeServesOn)
{
    struct Case { const char* what; std::function<void()> client; };
    const std::initializer_list<Case> cases {
        { "writes initialize and tools/list, then shuts its write side",
            [&] {
                SocketClient client(socketPath());
                ASSERT_TRUE(client.write(request("1", "initialize") + request("2", "tools/list")));
                ASSERT_EQ(::shutdown(client.fd(), SHUT_WR), 0);
                const std::vector<Json> replies = repliesUntilQuiet(client, 5000);
                EXPECT_EQ(idsOf(replies), (std::set<Json> { 1, 2 }));
                EXPECT_TRUE(client.closedByServer(5000)); // and closes once it has answered
            } },
        { "writes twenty requests run on the GUI thread, more than it takes at once, then shuts its write side",
            [&] {
                SocketClient client(socketPath());
                std::string calls;
                for (int i = 0; i < 20; ++i)
                    calls += toolCall(i, "answers");
                ASSERT_TRUE(client.write(calls));
                ASSERT_EQ(::shutdown(client.fd(), SHUT_WR), 0);
                const std::vector<Json> replies = repliesUntilQuiet(client, 5000);
                EXPECT_EQ(replies.size(), 20u);
                EXPECT_EQ(idsOf(replies).size(), 20u);
                EXPECT_TRUE(client.closedByServer(5000));
            } },
        { "writes a last request without its line feed, then shuts its write side",
            [&] {
                SocketClient client(socketPath());
                std::string line = toolCall(7, "answers");
                line.pop_back();
                ASSERT_TRUE(client.write(line));
                ASSERT_EQ(::shutdown(client.fd(), SHUT_WR), 0);
                EXPECT_EQ(idsOf(repliesUntilQuiet(client, 5000)), (std::set<Json> { 7 }));
            } },
        { "calls a tool that forgets its completion, more times than a connection has room for",
            [&] {
                SocketClient client(socketPath());
                std::string calls;
                for (int i = 0; i < int(MCPBridge::unansweredLimit) + 4; ++i)
                    calls += toolCall(i, "forgets");
                ASSERT_TRUE(client.write(calls));
                const std::vector<Json> replies = repliesUntilQuiet(client, 2000);
                ASSERT_EQ(replies.size(), MCPBridge::unansweredLimit + 4);
                for (const Json& reply : replies) {
                    EXPECT_EQ(reply["error"]["code"], -32000) << reply.dump();
                    EXPECT_NE(reply["error"]["message"].get<std::string>().find("forgets"), std::string::npos) << reply.dump();
                }
                // The connection is served on.
                ASSERT_TRUE(client.write(toolCall(100, "answers")));
                const std::optional<Json> next = client.readReply();
                ASSERT_TRUE(next);
                EXPECT_EQ((*next)["id"], 100);
            } },
        { "calls a tool that keeps its completion a while, then drops it",
            [&] {
                SocketClient client(socketPath());
                ASSERT_TRUE(client.write(toolCall(3, "drops_later")));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !m_kept.empty(); }, 5000));
                EXPECT_FALSE(client.readLine(100));
                m_kept.clear();
                const std::optional<Json> reply = client.readReply();
                ASSERT_TRUE(reply);
                EXPECT_EQ((*reply)["id"], 3);
                EXPECT_EQ((*reply)["error"]["code"], -32000);
            } },
    };
    for (const auto& [what, client] : cases) {
        SCOPED_TRACE(what);
        client();
        SocketClient fresh(socketPath());
        ASSERT_TRUE(fresh.write(request("\"fresh\"", "ping")));
        const std::optional<Json> reply = fresh.readReply(5000);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], "fresh");
    }
}

// A client that writes all its reads of a large resource at once and then only reads: the bound
// on its unsent replies holds its later lines back, and a flush that sends what held them lets
// them go on at once, whatever the client does. The bound here is one the socket's buffer takes
// whole, so that the flush which frees the held lines is the same one that sent the replies; the
// batches lie around it: short of it, at it, one past it, and many times it.
TEST_F(MCPBridgeClientsTest, PipelinedReadsAreAllAnsweredWhileTheClientOnlyWaits)
{
    const std::string page(15000, 'p');
    m_server.readResource = [page](const std::string& uri) -> std::optional<Json> {
        return Json { { "contents", Json::array({ Json { { "uri", uri }, { "text", page } } }) } };
    };
    constexpr std::size_t bound = 64 << 10;
    m_bridge = std::make_unique<MCPBridge>(m_server, bound);
    m_bridge->start();
    ASSERT_TRUE(m_bridge->isListening());
    const std::size_t atTheBound = (bound + page.size() - 1) / page.size(); // the reply that reaches it
    for (const std::size_t batch : { atTheBound - 1, atTheBound, atTheBound + 1, 2 * atTheBound + 1, 40 * atTheBound }) {
        SCOPED_TRACE(batch);
        std::string reads;
        for (std::size_t i = 0; i < batch; ++i)
            reads += request(std::to_string(i), "resources/read", "{\"uri\":\"ui://pixoranda/preview-v5\"}");
        SocketClient client(socketPath());
        ASSERT_TRUE(client.write(reads));
        std::set<Json> answered;
        while (answered.size() < batch) {
            const std::optional<Json> reply = client.readReply(3000);
            if (!reply)
                break;
            answered.insert((*reply)["id"]);
        }
        EXPECT_EQ(answered.size(), batch);
    }
}

namespace {

// Clients beyond the cap that keep talking, each on a thread of its own: a request every few
// milliseconds, so that none falls quiet long enough to be closed, and a new connection as soon
// as the bridge closes one. They keep the bridge's room for refused clients as full as they can.
class RefusedTalkers final {
public:
    RefusedTalkers(const QString& socket, int count)
    {
        const QByteArray path = QFile::encodeName(socket);
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, path] { talk(path); });
    }
    ~RefusedTalkers()
    {
        m_stopping = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    // Every one has been answered at least once.
    bool allHeard() const { return m_heard == int(m_threads.size()); }

private:
    void talk(const QByteArray& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        bool heard = false;
        const std::string ping = "{\"jsonrpc\":\"2.0\",\"id\":\"talker\",\"method\":\"ping\"}\n";
        while (!m_stopping) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (bool open = true; open && !m_stopping;) {
                open = ::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) > 0;
                pollfd ready { fd, POLLIN, 0 };
                while (open && ::poll(&ready, 1, 5) > 0) {
                    char chunk[4096];
                    open = ::recv(fd, chunk, sizeof chunk, 0) > 0;
                    if (open && !heard)
                        heard = true, ++m_heard;
                }
            }
            ::close(fd);
        }
    }

    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_heard { 0 };
    std::vector<std::thread> m_threads;
};

}

// With every place taken, a relay's requests are each answered by the refusal, once and by their
// own ids, however many other refused clients are talking: none, as many as the bridge keeps to
// answer by id, or more.
TEST_F(MCPBridgeClientsTest, EachRelayRequestBeyondTheCapIsRefusedOnceByItsId)
{
    const Json refusal { { "code", -32000 },
        { "message", "Pixoranda is already serving " + std::to_string(MCPBridge::connectionLimit)
                + " agent connections. Close one of them (or restart the assistant), then try again." } };
    std::vector<std::unique_ptr<SocketClient>> held;
    for (std::size_t i = 0; i < MCPBridge::connectionLimit; ++i)
        held.push_back(std::make_unique<SocketClient>(socketPath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bridge->connectionCount() == MCPBridge::connectionLimit; }, 5000));
    for (const int talking : { 0, int(MCPBridge::refusalLimit), int(MCPBridge::refusalLimit) + 2 }) {
        SCOPED_TRACE(talking);
        const RefusedTalkers talkers(socketPath(), talking);
        ASSERT_TRUE(QTest::qWaitFor([&] { return talkers.allHeard(); }, 5000));
        for (int run = 0; run < 3; ++run) {
            QProcess relay;
            relay.start(QStringLiteral(PIXORANDA_RELAY_HARNESS),
                { socketPath(), QStringLiteral("2"), m_folder.path() + QStringLiteral("/starts") });
            ASSERT_TRUE(relay.waitForStarted());
            const std::vector<Json> ids { run, "tools " + std::to_string(run), 100 + run };
            for (const Json& id : ids)
                relay.write(QByteArray::fromStdString(Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/list" } }.dump() + "\n"));
            QByteArray output;
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                 output.count('\n') < qsizetype(ids.size()) && std::chrono::steady_clock::now() < until;) {
                relay.waitForReadyRead(50);
                output += relay.readAllStandardOutput();
            }
            relay.closeWriteChannel();
            ASSERT_TRUE(relay.waitForFinished(10000));
            output += relay.readAllStandardOutput();
            const QList<QByteArray> lines = output.split('\n');
            const std::string log = relay.readAllStandardError().toStdString();
            std::map<Json, int> answers;
            for (const QByteArray& line : lines) {
                if (line.isEmpty())
                    continue;
                const Json reply = Json::parse(line.toStdString(), nullptr, false);
                EXPECT_EQ(reply.value("error", Json()), refusal) << line.toStdString() << "\n" << log;
                ++answers[reply.value("id", Json())];
            }
            EXPECT_EQ(answers, (std::map<Json, int> { { ids[0], 1 }, { ids[1], 1 }, { ids[2], 1 } })) << log;
        }
    }
    EXPECT_FALSE(QFile::exists(m_folder.path() + QStringLiteral("/starts")));
}

// The lists and the resource need nothing of the GUI thread: they are answered while it is busy.
TEST_F(MCPBridgeClientsTest, ListsAndResourcesAreAnsweredWhileTheGuiThreadIsBusy)
{
    SocketClient client(socketPath());
    ASSERT_TRUE(client.write(request("1", "tools/list") + request("2", "resources/list")
        + request("3", "resources/read", "{\"uri\":\"ui://pixoranda/preview-v5\"}") + request("4", "resources/templates/list")
        + request("5", "prompts/list")));
    // This thread is the GUI thread: it waits here, in poll, without running its events.
    std::string received;
    for (int lines = 0; lines < 5;) {
        pollfd entry { client.fd(), POLLIN, 0 };
        ASSERT_GT(::poll(&entry, 1, 5000), 0) << lines << " replies came: " << received;
        char chunk[65536];
        const ssize_t count = ::recv(client.fd(), chunk, sizeof chunk, 0);
        ASSERT_GT(count, 0);
        received.append(chunk, size_t(count));
        lines = int(std::ranges::count(received, '\n'));
    }
    std::vector<Json> replies;
    for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1)
        replies.push_back(Json::parse(received.substr(start, end - start)));
    ASSERT_EQ(replies.size(), 5u);
    std::map<int, Json> byID;
    for (const Json& reply : replies)
        byID[reply["id"].get<int>()] = reply;
    EXPECT_EQ(byID[1]["result"]["tools"].size(), 3u) << byID[1].dump();
    EXPECT_EQ(byID[2]["result"]["resources"][0]["uri"], "ui://pixoranda/preview-v5");
    EXPECT_EQ(byID[3]["result"]["contents"][0]["uri"], "ui://pixoranda/preview-v5");
    EXPECT_EQ(byID[4]["result"]["resourceTemplates"], Json::array());
    EXPECT_EQ(byID[5]["result"]["prompts"], Json::array());
}

// A client that pipelines resource reads and reads nothing meanwhile: the bridge keeps its unread
// replies to a little, others are served, and once it reads it gets every reply.
TEST_F(MCPBridgeClientsTest, UnreadAnswersGivenAtOnceStayBoundedAndAllArriveOnceRead)
{
    const std::string page(15000, 'p');
    m_server.readResource = [page](const std::string& uri) -> std::optional<Json> {
        return Json { { "contents", Json::array({ Json { { "uri", uri }, { "text", page } } }) } };
    };
    // Some 90 MB of replies, more than the bridge keeps unsent for one client.
    constexpr int count = 6000;
    std::string reads;
    for (int i = 0; i < count; ++i)
        reads += request(std::to_string(i), "resources/read", "{\"uri\":\"ui://pixoranda/preview-v5\"}");
    SocketClient greedy(socketPath());
    std::thread writer([&] { ASSERT_TRUE(greedy.write(reads)); });
    std::size_t mostUnsent = 0;
    for (int i = 0; i < 50; ++i) {
        mostUnsent = std::max(mostUnsent, m_bridge->unsentBytes());
        test::runEventsFor(10);
    }
    EXPECT_LT(mostUnsent, std::size_t(4) << 20);
    SocketClient other(socketPath());
    ASSERT_TRUE(other.write(request("\"other\"", "ping")));
    const std::optional<Json> pong = other.readReply(5000);
    ASSERT_TRUE(pong);
    EXPECT_EQ((*pong)["id"], "other");

    std::set<Json> answered;
    while (answered.size() < std::size_t(count)) {
        const std::optional<Json> reply = greedy.readReply(5000);
        if (!reply)
            break;
        EXPECT_EQ((*reply)["result"]["contents"][0]["text"], page);
        answered.insert((*reply)["id"]);
    }
    if (answered.size() < std::size_t(count))
        ::shutdown(greedy.fd(), SHUT_RDWR); // the writer is not left waiting
    writer.join();
    EXPECT_EQ(answered.size(), std::size_t(count));
}

// The picture kept for the agent's work is there for its next call, and let go once the agent has
// rested a while.
TEST_F(MCPBridgeClientsTest, AfterABurstTheKeptRenderIsLetGo)
{
    Capture capture;
    capture.image = QImage(400, 300, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(Qt::darkCyan);
    capture.rect = Rect(0, 0, 400, 300);
    FrameStyle style;
    style.backgroundOn = true;
    const std::string shot = m_server.store.create(std::move(capture), style).id;
    const auto renderKey = [&] {
        const MCPSession& session = *m_server.store.session(shot);
        return m_server.store.render(session, *session.revision()).cacheKey();
    };
    qint64 rendered = 0;
    m_server.route("renders", MCPServer::synchronousTool([&](const Json&) {
        rendered = renderKey();
        return Json { { "content", Json::array() } };
    }));
    SocketClient client(socketPath());
    ASSERT_TRUE(client.write(toolCall(1, "renders")));
    ASSERT_TRUE(client.readReply());
    EXPECT_EQ(renderKey(), rendered); // kept for the next call
    const bool letGo = QTest::qWaitFor([&] { return renderKey() != rendered; }, MCPBridge::restAfterMs * 4);
    EXPECT_TRUE(letGo);
    m_server.store.sessions.erase(shot);
}
