/*
 * Feeds damaged JSON-RPC lines to the server, first straight into its dispatcher and then through
 * the bridge's local socket. Both tests draw their lines from a generator with a fixed starting
 * value, which splices, cuts and corrupts a few seed requests. The first test counts callbacks for
 * each line that still parses as an object. The second sends everything in one batch and checks
 * each reply until a final, undamaged ping is answered.
 */
#include "mcp/JsonLine.h"
#include "mcp/MCPBridge.h"
#include "mcp/MCPServer.h"
#include "support/SocketClient.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <random>
#include <stdexcept>

using namespace pixoranda;

namespace {

const std::vector<std::string> seeds {
    R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","clientInfo":{"name":"diagnose"}}})",
    R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"echo","arguments":"{\"shot_id\":\"s\",\"ops\":[{\"op\":\"arrow\"}]}"}})",
    R"({"id":2.5,"method":"tools/call","params":{"name":"fail","arguments":{"x":[1e308,-0.0,18446744073709551615]}}})",
    R"({"id":{},"method":"resources/read","params":{"uri":"ui://pixoranda/preview-v5"}})",
    R"({"id":[null],"method":"tools/list"})",
    R"({"id":7,"method":"foo/bar","params":[]})",
};

// Seed lines changed the ways broken clients and attackers change them.
class Mutator {
public:
    // One to three changes are applied on top of each other. A line can also come out intact, for
    // instance when a cut falls at its very end, so valid requests are mixed in with the broken
    // ones.
    std::string next()
    {
        std::string line = pick();
        const int rounds = 1 + int(m_random() % 3);
        for (int i = 0; i < rounds; ++i)
            mutate(line);
        for (char& c : line)
            if (c == '\n')
                c = ' '; // a line feed would end the line
        return line;
    }

private:
    std::string pick() { return seeds[m_random() % seeds.size()]; }
    // The end counts as a position too: a line of 3 characters gives 0 to 3. An empty line gives 0
    // without drawing a number.
    size_t position(const std::string& line) { return line.empty() ? 0 : m_random() % (line.size() + 1); }

    void mutate(std::string& line)
    {
        switch (m_random() % 7) {
        case 0: // flip a bit
            // An empty line has no byte to flip, and a size of 0 would make the remainder
            // undefined.
            if (!line.empty())
                line[m_random() % line.size()] ^= char(1 << (m_random() % 8));
            break;
        case 1: // cut
            line.resize(position(line));
            break;
        case 2: { // splice two lines
            const std::string other = pick();
            line = line.substr(0, position(line)) + other.substr(m_random() % (other.size() + 1));
            break;
        }
        case 3: { // nest, sometimes past any sane depth
            // Even odds of 0 to 69 levels or of 1000 to 200999.
            const size_t depth = m_random() % 2 ? m_random() % 70 : 1000 + m_random() % 200000;
            const size_t at = position(line);
            line.insert(at, std::string(depth, m_random() % 2 ? '[' : '{'));
            // The closers go right behind the openers and are square whatever was opened, so depth
            // 2 gives [[]] or {{]].
            if (m_random() % 2)
                line.insert(std::min(line.size(), at + depth), std::string(depth, ']'));
            break;
        }
        case 4: { // huge numbers
            static const char* numbers[] = { "1e400", "-1e400", "184467440737095516150", "1e-400", "123456789012345678901234567890", "-0" };
            line.insert(position(line), numbers[m_random() % std::size(numbers)]);
            break;
        }
        case 5: { // broken UTF-8
            static const char* bytes[] = { "\xff", "\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\xe2\x82" };
            line.insert(position(line), bytes[m_random() % std::size(bytes)]);
            break;
        }
        default: // control characters and quotes
            line.insert(position(line), std::string(1, "\t\r\"\\\x01 "[m_random() % 6]));
        }
    }

    std::mt19937 m_random { 20261219 };
};

// One tool hands its arguments back and the other throws, so calls can reach both the result and
// the exception path.
void routeTools(MCPServer& server)
{
    server.route("echo", MCPServer::synchronousTool([](const Json& arguments) { return Json { { "content", Json::array({ arguments }) } }; }));
    server.route("fail", MCPServer::synchronousTool([](const Json&) -> Json { throw std::runtime_error("no"); }));
}

}

TEST(MCPMutation, EveryParsedLineGetsExactlyOneWellFormedReplyOrNone)
{
    MCPServer server;
    routeTools(server);
    Mutator mutator;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = mutator.next();
        std::optional<Json> value = parseJsonLine(line);
        if (!value || !value->is_object())
            continue;
        // Checked without waiting, so the callback must have run by the time dispatchMethod
        // returns; both tools are synchronous. An empty reply counts as a call as well.
        int calls = 0;
        server.dispatchMethod(*value, [&](std::optional<Json> reply) {
            ++calls;
            if (!reply)
                return;
            const std::string text = serializeReply(*reply);
            EXPECT_EQ(text.find('\n'), std::string::npos);
            EXPECT_TRUE(parseJsonLine(text)) << text;
        });
        EXPECT_EQ(calls, 1) << line;
    }
}

TEST(MCPMutation, TheBridgeAnswersMutatedLinesWithOneJSONLineEach)
{
    QTemporaryDir folder(QStringLiteral("/tmp/pxm-XXXXXX"));
    MCPServer server;
    routeTools(server);
    MCPBridge::socketURLOverride = folder.path() + QStringLiteral("/mcp.sock");
    MCPBridge bridge(server);
    bridge.start();
    ASSERT_TRUE(bridge.isListening());
    MCPBridge::socketURLOverride.reset();

    test::SocketClient client(folder.path() + QStringLiteral("/mcp.sock"));
    Mutator mutator;
    constexpr int lines = 2000;
    std::string batch;
    for (int i = 0; i < lines; ++i)
        batch += mutator.next() + "\n";
    // Some lines may get no reply, so the number to expect is unknown; the answer to this ping
    // marks the end.
    batch += "{\"jsonrpc\":\"2.0\",\"id\":\"end\",\"method\":\"ping\"}\n";
    // More than the socket holds: the bridge reads only as fast as requests are answered, so the
    // lines are written from a thread of their own while this one reads and serves.
    std::atomic<bool> written = false;
    std::jthread writer([&] { written = client.write(batch); });

    int replies = 0;
    for (;;) {
        const std::optional<std::string> line = client.readLine(10000);
        ASSERT_TRUE(line) << "after " << replies << " replies";
        const std::optional<Json> reply = parseJsonLine(*line);
        ASSERT_TRUE(reply && reply->is_object()) << *line;
        EXPECT_EQ((*reply)["jsonrpc"], "2.0");
        EXPECT_TRUE(reply->contains("result") != reply->contains("error")) << *line;
        if ((*reply)["id"] == "end" && reply->contains("result"))
            break;
        ++replies;
    }
    // The flag is final only once the writer has ended.
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_LE(replies, lines);
    // None of the damaged lines may have cost the client its connection.
    EXPECT_EQ(bridge.connectionCount(), 1u);
}
