#include "mcp/MCPBridge.h"
#include "mcp/MCPServer.h"
#include "support/SocketClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pixoranda;
using test::SocketClient;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

bool exists(const QString& path) { return modeOf(path) != 0; }

std::string ping(const std::string& id) { return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"method\":\"ping\"}\n"; }

// A socket file that nobody listens on any more, as a crashed copy leaves it.
void leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

class MCPBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server.route("slow", [this](const Json&, MCPServer::ToolDone done) { m_waiting.push_back(std::move(done)); });
    }
    void TearDown() override
    {
        m_bridges.clear();
        MCPBridge::socketURLOverride.reset();
    }

    QString folder() const { return m_folder.path() + QStringLiteral("/data"); }
    QString socketPath() const { return folder() + QStringLiteral("/mcp.sock"); }

    MCPBridge& startBridge(const QString& path)
    {
        MCPBridge::socketURLOverride = path;
        m_bridges.push_back(std::make_unique<MCPBridge>(m_server));
        m_bridges.back()->start();
        m_bridges.back()->isListening(); // waits until it has tried
        return *m_bridges.back();
    }
    MCPBridge& startBridge() { return startBridge(socketPath()); }

    // Every reply to come on this client within a short while.
    static std::vector<Json> repliesWithin(SocketClient& client, int milliseconds)
    {
        std::vector<Json> replies;
        while (std::optional<Json> reply = client.readReply(milliseconds))
            replies.push_back(*reply);
        return replies;
    }

    QTemporaryDir m_folder { QStringLiteral("/tmp/pxb-XXXXXX") };
    MCPServer m_server;
    std::vector<MCPServer::ToolDone> m_waiting;
    std::vector<std::unique_ptr<MCPBridge>> m_bridges;
};

const Json parseError = Json::parse(R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})");

}

TEST_F(MCPBridgeTest, TheFolderAndSocketArePrivate)
{
    MCPBridge& bridge = startBridge();
    ASSERT_TRUE(bridge.isListening());
    EXPECT_EQ(modeOf(folder()) & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(modeOf(socketPath()) & 07777, 0600u);
    bridge.stop();
    EXPECT_FALSE(exists(socketPath()));

    // A folder that others could enter loses their bits.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    ASSERT_TRUE(startBridge().isListening());
    EXPECT_EQ(modeOf(folder()) & 07777, 0700u);
}

TEST_F(MCPBridgeTest, LinesAreSplitHoweverTheyArrive)
{
    startBridge();
    SocketClient client(socketPath());
    ASSERT_TRUE(client.connected());

    ASSERT_TRUE(client.write(ping("1") + ping("2")));
    EXPECT_EQ((*client.readReply())["id"], 1);
    EXPECT_EQ((*client.readReply())["id"], 2);

    for (const char byte : ping("3")) {
        ASSERT_TRUE(client.write(std::string_view(&byte, 1)));
        ::usleep(200);
    }
    EXPECT_EQ((*client.readReply())["id"], 3);

    const std::string crlf = ping("4");
    ASSERT_TRUE(client.write(crlf.substr(0, crlf.size() - 1) + "\r\n"));
    EXPECT_EQ((*client.readReply())["id"], 4);

    // A request without its line feed waits for it.
    const std::string last = ping("5");
    ASSERT_TRUE(client.write(last.substr(0, last.size() - 1)));
    EXPECT_FALSE(client.readLine(200));
    ASSERT_TRUE(client.write("\n"));
    EXPECT_EQ((*client.readReply())["id"], 5);
}

TEST_F(MCPBridgeTest, LinesThatAreNotRequestsGetNothingOrAParseError)
{
    startBridge();
    SocketClient client(socketPath());
    struct Case { std::string line; bool parseError; };
    for (const auto& [line, expectsError] : std::initializer_list<Case> {
             { "\n", false },
             { "   \n", false },
             { "\r\n", false },
             { " \r \r\n", false },
             { "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n", false }, // no id: not carried out
             { "{\"id\":null,\"method\":\"ping\"}\n", false },
             { "\t\n", true },
             { "{\"id\": 1,\n", true },
             { "[{\"id\":1,\"method\":\"ping\"}]\n", true },
             { "\"ping\"\n", true },
             { "{\"id\":1,\"method\":\"ping\",\"params\":{\"n\":1e400}}\n", true },
             { "{\"id\":\"\xff\",\"method\":\"ping\"}\n", true },
         }) {
        ASSERT_TRUE(client.write(line + ping("\"after\"")));
        std::optional<Json> first = client.readReply();
        ASSERT_TRUE(first) << line;
        if (expectsError) {
            EXPECT_EQ(*first, parseError) << line;
            first = client.readReply();
            ASSERT_TRUE(first);
        }
        EXPECT_EQ((*first)["id"], "after") << line;
    }
}

TEST_F(MCPBridgeTest, DeepNestingIsAParseErrorAndTheConnectionStays)
{
    startBridge();
    SocketClient client(socketPath());
    const auto nestedPing = [](int levels) {
        // The request object is one level; params holds the rest.
        return "{\"id\":1,\"method\":\"ping\",\"params\":{\"p\":" + std::string(size_t(levels - 2), '[')
            + std::string(size_t(levels - 2), ']') + "}}\n";
    };
    ASSERT_TRUE(client.write(nestedPing(64)));
    EXPECT_EQ((*client.readReply())["result"], Json::object());
    for (const int levels : { 65, 200000 }) {
        ASSERT_TRUE(client.write(nestedPing(levels)));
        EXPECT_EQ(*client.readReply(), parseError) << levels;
    }
    ASSERT_TRUE(client.write(ping("2")));
    EXPECT_EQ((*client.readReply())["id"], 2);
}

TEST_F(MCPBridgeTest, ALineWithoutEndPastTheLimitDropsTheConnectionUnanswered)
{
    MCPBridge& bridge = startBridge();
    SocketClient client(socketPath());
    ASSERT_TRUE(client.write("{\"id\":1,\"method\":\"ping\",\"params\":{\"x\":\""));
    const std::string chunk(1 << 20, 'a');
    std::atomic<bool> writing = true;
    std::jthread writer([&] {
        for (int i = 0; i < 80 && client.write(chunk); ++i) { }
        writing = false;
    });
    EXPECT_TRUE(client.closedByServer(20000));
    writer.join();
    EXPECT_EQ(bridge.connectionCount(), 0u);

    SocketClient other(socketPath());
    ASSERT_TRUE(other.write(ping("9")));
    EXPECT_EQ((*other.readReply())["id"], 9);
}

TEST_F(MCPBridgeTest, ASlowToolDoesNotHoldUpOtherRequests)
{
    startBridge();
    SocketClient client(socketPath());
    ASSERT_TRUE(client.write("{\"jsonrpc\":\"2.0\",\"id\":\"slow\",\"method\":\"tools/call\",\"params\":{\"name\":\"slow\"}}\n" + ping("2")));
    EXPECT_EQ((*client.readReply())["id"], 2);
    test::runEventsFor(50);
    ASSERT_EQ(m_waiting.size(), 1u);
    m_waiting[0](Json { { "content", Json::array() } });
    const std::optional<Json> slow = client.readReply();
    ASSERT_TRUE(slow);
    EXPECT_EQ((*slow)["id"], "slow");
    EXPECT_EQ((*slow)["result"]["content"], Json::array());
}

TEST_F(MCPBridgeTest, AReplyForAClientThatLeftIsDropped)
{
    MCPBridge& bridge = startBridge();
    {
        SocketClient leaving(socketPath());
        ASSERT_TRUE(leaving.write("{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"slow\"}}\n"));
        test::runEventsFor(50);
    }
    SocketClient staying(socketPath());
    ASSERT_TRUE(staying.write(ping("1")));
    EXPECT_EQ((*staying.readReply())["id"], 1);
    ASSERT_EQ(m_waiting.size(), 1u);
    m_waiting[0](Json { { "content", Json::array() } });
    test::runEventsFor(50);
    EXPECT_FALSE(staying.readLine(100)); // not handed to the client that took the descriptor over
    EXPECT_EQ(bridge.connectionCount(), 1u);
}

TEST_F(MCPBridgeTest, AClientThatNeverReadsIsDroppedAtTheCapAndBlocksNobody)
{
    MCPBridge& bridge = startBridge();
    SocketClient greedy(socketPath());
    // 20,000 pings whose ids are 4 KiB long: some 80 MB of replies that are never read.
    const std::string id = "\"" + std::string(4096, 'i') + "\"";
    std::jthread writer([&] {
        const std::string line = ping(id);
        std::string batch;
        for (int i = 0; i < 100; ++i)
            batch += line;
        for (int i = 0; i < 200 && greedy.write(batch); ++i) { }
    });
    SocketClient other(socketPath());
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(other.write(ping(std::to_string(round))));
        const std::optional<Json> reply = other.readReply(5000);
        ASSERT_TRUE(reply) << round;
        EXPECT_EQ((*reply)["id"], round);
    }
    // Keep serving until the greedy client is gone.
    for (int i = 0; i < 3000 && bridge.connectionCount() > 1; ++i)
        test::runEventsFor(10);
    EXPECT_EQ(bridge.connectionCount(), 1u);
    writer.join();
    bridge.stop();
    EXPECT_FALSE(bridge.isListening());
}

TEST_F(MCPBridgeTest, StopClosesEveryConnection)
{
    MCPBridge& bridge = startBridge();
    SocketClient first(socketPath());
    SocketClient second(socketPath());
    ASSERT_TRUE(first.write(ping("1")));
    ASSERT_TRUE(first.readReply());
    bridge.stop();
    EXPECT_TRUE(first.closedByServer(2000));
    EXPECT_TRUE(second.closedByServer(2000));
    EXPECT_FALSE(exists(socketPath()));
    bridge.stop(); // a second stop does nothing
}

TEST_F(MCPBridgeTest, ASecondBridgeOnTheSamePathLeavesTheFirstServing)
{
    MCPBridge& first = startBridge();
    ASSERT_TRUE(first.isListening());
    MCPBridge& second = startBridge();
    EXPECT_FALSE(second.isListening());
    second.stop();
    EXPECT_TRUE(exists(socketPath()));
    SocketClient client(socketPath());
    ASSERT_TRUE(client.write(ping("1")));
    EXPECT_EQ((*client.readReply())["id"], 1);
}

TEST_F(MCPBridgeTest, OnlyAStaleSocketOfOursIsReplaced)
{
    QDir().mkpath(folder());
    ::chmod(QFile::encodeName(folder()).constData(), 0700);
    leaveStaleSocket(socketPath());
    MCPBridge& bridge = startBridge();
    ASSERT_TRUE(bridge.isListening());
    SocketClient client(socketPath());
    ASSERT_TRUE(client.write(ping("1")));
    EXPECT_EQ((*client.readReply())["id"], 1);
    bridge.stop();

    struct Case { const char* what; std::function<void(const QString&)> make; };
    for (const auto& [what, make] : std::initializer_list<Case> {
             { "a file", [](const QString& path) { QFile file(path); file.open(QIODevice::WriteOnly); file.write("keep"); } },
             { "a folder", [](const QString& path) { QDir().mkpath(path); } },
             { "a link", [](const QString& path) { QFile::link(QStringLiteral("/tmp"), path); } },
         }) {
        const QString path = folder() + QStringLiteral("/") + QString::fromLatin1(what).replace(u' ', u'-');
        make(path);
        const mode_t before = modeOf(path);
        EXPECT_FALSE(startBridge(path).isListening()) << what;
        EXPECT_EQ(modeOf(path), before) << what;
    }
    QFile kept(folder() + QStringLiteral("/a-file"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
}

TEST_F(MCPBridgeTest, StopRemovesOnlyTheSocketItBound)
{
    MCPBridge& bridge = startBridge();
    ASSERT_TRUE(bridge.isListening());
    // Another copy took the path over meanwhile.
    ::unlink(QFile::encodeName(socketPath()).constData());
    leaveStaleSocket(socketPath());
    bridge.stop();
    EXPECT_TRUE(exists(socketPath()));
}

TEST_F(MCPBridgeTest, TheFolderMustBeOursAndNotALink)
{
    const QString real = m_folder.path() + QStringLiteral("/real");
    QDir().mkpath(real);
    const QString linked = m_folder.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(real, linked));
    EXPECT_FALSE(startBridge(linked + QStringLiteral("/mcp.sock")).isListening());
    EXPECT_FALSE(exists(real + QStringLiteral("/mcp.sock")));
}

TEST_F(MCPBridgeTest, SocketPathsUpTo107BytesWork)
{
    for (const size_t length : { size_t(107), size_t(108) }) {
        QString path = m_folder.path() + QStringLiteral("/");
        const qsizetype folderLength = length - size_t(path.size()) - QStringLiteral("/mcp.sock").size();
        path += QString(folderLength, u'f') + QStringLiteral("/mcp.sock");
        ASSERT_EQ(size_t(path.toUtf8().size()), length);
        MCPBridge& bridge = startBridge(path);
        EXPECT_EQ(bridge.isListening(), length == 107) << length;
        if (length == 107) {
            SocketClient client(path);
            ASSERT_TRUE(client.write(ping("1")));
            EXPECT_EQ((*client.readReply())["id"], 1);
        }
    }
}

TEST_F(MCPBridgeTest, APeerOfAnotherUserIsClosedAtOnce)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    MCPBridge& bridge = startBridge();
    ASSERT_TRUE(bridge.isListening());
    // Loosened, so that the other user can reach the socket at all: the peer check must hold alone.
    for (const QString& path : { m_folder.path(), folder() })
        ::chmod(QFile::encodeName(path).constData(), 0755);
    ::chmod(QFile::encodeName(socketPath()).constData(), 0666);

    const QByteArray path = QFile::encodeName(socketPath());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(11);
        const char request[] = "{\"id\":1,\"method\":\"ping\"}\n";
        [[maybe_unused]] const ssize_t sent = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ::_exit(n <= 0 ? 0 : 12); // closed without an answer
    }
    int status = 0;
    for (int i = 0; i < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        test::runEventsFor(10);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bridge.connectionCount(), 0u);
}
