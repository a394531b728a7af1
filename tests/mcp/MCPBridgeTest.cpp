#include "mcp/MCPBridge.h"
#include "mcp/MCPServer.h"
#include "support/TestEnvironment.h"
#include "support/SocketClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
    const std::string id = std::string("\"").append(4096, 'i').append("\"");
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

namespace {

std::string slowCall(int id) { return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"slow\"}}\n"; }

// Processor time of the whole process, in seconds.
double processSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::size_t openDescriptors() { return size_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

// A 1600 × 1000 capture on a backdrop with a shadow, as an agent dresses one.
std::string dressedSession(MCPSessionStore& store)
{
    Capture capture;
    capture.image = QImage(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < capture.image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(capture.image.scanLine(y));
        for (int x = 0; x < capture.image.width(); ++x)
            row[x] = 0xff000000u | quint32((x * 7 + y * 3) & 0xff) << 16 | quint32((x ^ y) & 0xff) << 8 | quint32(y & 0xff);
    }
    capture.rect = Rect(0, 0, 1600, 1000);
    capture.kind = Capture::Kind::display;
    FrameStyle style;
    style.backgroundOn = true;
    style.shadowOn = true;
    return store.create(std::move(capture), style).id;
}

// Clients in a process of their own, so that the bridge's process can be short of descriptors
// while they hold theirs: `count` connect at once (without waiting for a full backlog) and say how
// many connected and how many were told no; they close when told to.
class ClientCrowd final {
public:
    ClientCrowd(const QString& socketPath, int count)
    {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        const QByteArray path = QFile::encodeName(socketPath);
        m_child = ::fork();
        if (m_child == 0) {
            // Only system calls from here: the parent has threads.
            rlimit limit {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            char go;
            if (::read(toChild[0], &go, 1) != 1)
                ::_exit(1);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            std::vector<int> clients;
            int connected = 0;
            // A full backlog answers EAGAIN: tried again for up to five seconds in all, as a waiting
            // client would.
            timespec start {};
            ::clock_gettime(CLOCK_MONOTONIC, &start);
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                for (;;) {
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                        ++connected;
                        clients.push_back(fd);
                        break;
                    }
                    timespec now {};
                    ::clock_gettime(CLOCK_MONOTONIC, &now);
                    if (errno != EAGAIN || now.tv_sec - start.tv_sec >= 5) {
                        ::close(fd);
                        break;
                    }
                    ::usleep(1000);
                }
            }
            // A refusal arrives at once; a second is plenty.
            int refused = 0;
            for (int waited = 0; waited < 1000; waited += 10) {
                for (int& fd : clients) {
                    char line[512];
                    if (fd >= 0 && ::recv(fd, line, sizeof line - 1, MSG_DONTWAIT) > 0) {
                        ++refused;
                        ::close(fd);
                        fd = -1;
                    }
                }
                ::usleep(10000);
            }
            const int counts[2] { connected, refused };
            [[maybe_unused]] const ssize_t sent = ::write(fromChild[1], counts, sizeof counts);
            [[maybe_unused]] const ssize_t closeNow = ::read(toChild[0], &go, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild = toChild[1];
        m_fromChild = fromChild[0];
    }
    ~ClientCrowd()
    {
        leave();
        ::close(m_toChild);
        ::close(m_fromChild);
    }
    // Connects them all; false when the child did not answer.
    bool connect()
    {
        if (::write(m_toChild, "g", 1) != 1)
            return false;
        pollfd entry { m_fromChild, POLLIN, 0 };
        return ::poll(&entry, 1, 20000) > 0 && ::read(m_fromChild, m_counts, sizeof m_counts) == sizeof m_counts;
    }
    int connected() const { return m_counts[0]; }
    int refused() const { return m_counts[1]; }
    void leave()
    {
        if (m_child <= 0)
            return;
        [[maybe_unused]] const ssize_t sent = ::write(m_toChild, "q", 1);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    int m_counts[2] {};
};

}

TEST_F(MCPBridgeTest, AConnectionHasAtMostEightRequestsUnansweredAndLosesNone)
{
    MCPBridge& bridge = startBridge();
    SocketClient client(socketPath());
    std::string calls;
    for (int i = 0; i < 20; ++i)
        calls += slowCall(i);
    ASSERT_TRUE(client.write(calls));
    test::runEventsFor(200);
    EXPECT_EQ(m_waiting.size(), MCPBridge::unansweredLimit);

    // Each answer lets one more in, in order, until all twenty are answered.
    std::vector<int> answered;
    for (size_t next = 0; next < m_waiting.size() && next < 20; ++next) {
        m_waiting[next](Json { { "content", Json::array() } });
        const std::optional<Json> reply = client.readReply();
        ASSERT_TRUE(reply) << next;
        answered.push_back((*reply)["id"].get<int>());
        test::runEventsFor(20);
        EXPECT_LE(m_waiting.size() - next - 1, MCPBridge::unansweredLimit);
    }
    EXPECT_EQ(answered.size(), 20u);
    std::ranges::sort(answered);
    EXPECT_EQ(answered.front(), 0);
    EXPECT_EQ(answered.back(), 19);
    EXPECT_EQ(bridge.connectionCount(), 1u);
}

TEST_F(MCPBridgeTest, ConnectionsTakeTurnsOnTheGuiThread)
{
    std::vector<std::string> ran;
    m_server.route("who", MCPServer::synchronousTool([&](const Json& arguments) {
        ran.push_back(arguments.value("c", ""));
        return Json { { "content", Json::array() } };
    }));
    startBridge();
    const auto calls = [](const std::string& client, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "{\"id\":" + std::to_string(i) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"who\",\"arguments\":{\"c\":\""
                + client + "\"}}}\n";
        return text;
    };
    SocketClient first(socketPath());
    SocketClient second(socketPath());
    ASSERT_TRUE(first.write(calls("a", 6)));
    ASSERT_TRUE(second.write(calls("b", 2)));
    // Both are in before the GUI thread runs anything: the bridge has read every byte.
    const auto unread = [](const SocketClient& client) {
        int bytes = 0;
        ::ioctl(client.fd(), SIOCOUTQ, &bytes);
        return bytes;
    };
    for (int i = 0; i < 2000 && (unread(first) > 0 || unread(second) > 0); ++i)
        ::usleep(1000);
    ::usleep(20000);
    test::runEventsFor(200);
    ASSERT_EQ(ran.size(), 8u);
    // The second client's two requests do not wait behind all six of the first's.
    const auto lastOfSecond = ran.rend() - std::ranges::find(ran.rbegin(), ran.rend(), std::string("b")) - 1;
    EXPECT_LE(lastOfSecond, 4) << testing::PrintToString(ran);
}

// Each hostile peer does its worst; a fresh client's ping must be answered after (or during) it.
TEST_F(MCPBridgeTest, HostilePeersLeaveTheBridgeServing)
{
    MCPBridge& bridge = startBridge();
    const std::string shot = dressedSession(m_server.store);
    int previews = 0;
    m_server.route("pixoranda_preview", MCPServer::synchronousTool([&](const Json& arguments) {
        ++previews;
        return m_server.preview(arguments);
    }));
    const std::string previewCall
        = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"pixoranda_preview\",\"arguments\":{\"shot_id\":\""
        + shot + "\",\"max_size\":2400}}}\n";

    // Pings while it runs; the longest round trip and the longest gap of the GUI thread's timer.
    struct Responsiveness { double worstPingMs = 0; qint64 worstGapMs = 0; int pings = 0; };
    const auto pingWhile = [&](int milliseconds) {
        Responsiveness seen;
        QWindow window;
        window.resize(320, 200);
        window.show();
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            seen.worstGapMs = std::max(seen.worstGapMs, sinceTick.restart());
        });
        tick.start(1);
        SocketClient pinger(socketPath());
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < milliseconds) {
            QElapsedTimer roundTrip;
            roundTrip.start();
            if (!pinger.write(ping(std::to_string(seen.pings))) || !pinger.readReply(10000))
                return Responsiveness { 1e9, 0, seen.pings };
            seen.worstPingMs = std::max(seen.worstPingMs, double(roundTrip.nsecsElapsed()) / 1e6);
            ++seen.pings;
            test::runEventsFor(50);
        }
        return seen;
    };
    // A client that writes 5,000 previews in one go from a thread of its own; it hangs up when it goes.
    struct Flood {
        SocketClient client;
        std::jthread writer;
        Flood(const QString& path, const std::string& call)
            : client(path)
        {
            std::string flood;
            for (int i = 0; i < 5000; ++i)
                flood += call;
            writer = std::jthread([this, flood = std::move(flood)] { client.write(flood); });
        }
        ~Flood()
        {
            ::shutdown(client.fd(), SHUT_RDWR); // ends the write the bridge holds back
            writer.join();
        }
    };

    // 60 clients connect while this process may open only `room` more descriptors; they stay
    // `seconds` while the process's processor time is taken, then leave.
    struct Crowded { bool connected = false; double processorShare = 1; std::size_t served = 0; int refused = 0; };
    const auto sixtyClientsWithRoomFor = [&](std::size_t room, int seconds) {
        ClientCrowd crowd(socketPath(), 60);
        rlimit saved {};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = openDescriptors() + room;
        ::setrlimit(RLIMIT_NOFILE, &limited);
        Crowded crowded;
        crowded.connected = crowd.connect();
        const double before = processSeconds();
        ::sleep(unsigned(seconds));
        crowded.processorShare = (processSeconds() - before) / seconds;
        ::setrlimit(RLIMIT_NOFILE, &saved);
        crowded.served = bridge.connectionCount();
        crowded.refused = crowd.refused();
        crowd.leave();
        test::runEventsFor(300);
        return crowded;
    };

    struct Case { const char* what; std::function<void()> hostile; };
    const std::initializer_list<Case> cases {
        { "5,000 previews from one client while another pings and a window shows",
            [&] {
                auto flooder = std::make_unique<Flood>(socketPath(), previewCall);
                // Each ping waits for the previews the GUI thread runs meanwhile, which take
                // longer in an instrumented build.
                const Responsiveness seen = pingWhile(1500 * test::slowdown);
                EXPECT_GE(seen.pings, 10);
                EXPECT_LT(seen.worstPingMs, 500);
                EXPECT_LT(seen.worstGapMs, 500);
                EXPECT_GT(previews, 0);
                // Gone, its requests are dropped unrun: none starts once the bridge has seen it go.
                flooder.reset();
                for (int i = 0; i < 500 && bridge.connectionCount() > 0; ++i)
                    ::usleep(2000);
                const int afterClose = previews;
                test::runEventsFor(500);
                EXPECT_EQ(previews, afterClose);
                EXPECT_EQ(bridge.connectionCount(), 0u);
            } },
        { "a client that never reads its previews",
            [&] {
                const Flood flooder(socketPath(), previewCall);
                const Responsiveness seen = pingWhile(1000);
                EXPECT_LT(seen.worstPingMs, 500);
                EXPECT_LT(seen.worstGapMs, 500);
            } },
        { "eight clients that never read",
            [&] {
                // Pings with 64 KiB ids: each client asks for some 62 MB of replies.
                const std::string line = ping(std::string("\"").append(65536, 'i').append("\""));
                std::vector<std::unique_ptr<SocketClient>> greedy;
                std::vector<std::jthread> writers;
                for (int i = 0; i < 8; ++i) {
                    greedy.push_back(std::make_unique<SocketClient>(socketPath()));
                    writers.emplace_back([&line, client = greedy.back().get()] {
                        for (int n = 0; n < 950 && client->write(line); ++n) { }
                    });
                }
                std::size_t mostUnsent = 0;
                for (int i = 0; i < 400; ++i) {
                    mostUnsent = std::max(mostUnsent, bridge.unsentBytes());
                    ::usleep(10000);
                }
                // No more of a client's lines are taken once it holds its share unread.
                EXPECT_LE(mostUnsent, 8 * (MCPBridge::takenOutputLimit + 2 * line.size()));
                const Responsiveness seen = pingWhile(300);
                EXPECT_LT(seen.worstPingMs, 500);
                for (auto& client : greedy)
                    ::shutdown(client->fd(), SHUT_RDWR);
                writers.clear();
            } },
        { "the process out of descriptors, 60 clients at once",
            [&] {
                // Room for ten clients: the rest wait in the backlog or are not let in.
                const Crowded crowded = sixtyClientsWithRoomFor(10, 3);
                ASSERT_TRUE(crowded.connected);
                EXPECT_LT(crowded.processorShare, 0.05);
                EXPECT_LT(crowded.served, 60u);
            } },
        { "more clients than the bridge serves",
            [&] {
                const Crowded crowded = sixtyClientsWithRoomFor(MCPBridge::connectionLimit + 8, 1);
                ASSERT_TRUE(crowded.connected);
                EXPECT_LT(crowded.processorShare, 0.05);
                EXPECT_EQ(crowded.served, MCPBridge::connectionLimit);
                EXPECT_EQ(crowded.refused, 60 - int(MCPBridge::connectionLimit));
            } },
    };
    for (const auto& [what, hostile] : cases) {
        SCOPED_TRACE(what);
        hostile();
        SocketClient fresh(socketPath());
        ASSERT_TRUE(fresh.write(ping("\"fresh\"")));
        const std::optional<Json> reply = fresh.readReply(5000);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["id"], "fresh");
    }
    m_server.store.sessions.erase(shot);
}
