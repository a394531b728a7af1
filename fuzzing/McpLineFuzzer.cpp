// libFuzzer target: one line of bytes through the bridge's parsing and the server's dispatch, as
// a client's line goes. Every line must end in at most one reply, and every reply must be one
// line of JSON that parses again.
#include "mcp/JsonLine.h"
#include "mcp/MCPServer.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace pixoranda;

namespace {

MCPServer& fuzzedServer()
{
    static int argc = 1;
    static char name[] = "mcp_line";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static MCPServer server;
    static bool routed = false;
    if (!routed) {
        routed = true;
        server.route("echo", MCPServer::synchronousTool([](const Json& arguments) { return Json { { "content", Json::array({ arguments }) } }; }));
        server.route("fail", MCPServer::synchronousTool([](const Json&) -> Json { throw std::runtime_error("no"); }));
    }
    return server;
}

void checkReply(const Json& reply)
{
    const std::string line = serializeReply(reply);
    if (line.find('\n') != std::string::npos || !parseJsonLine(line))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MCPServer& server = fuzzedServer();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (line.find('\n') != std::string_view::npos)
        return 0; // the bridge never hands over a line feed
    std::optional<Json> value = parseJsonLine(line);
    if (!value || !value->is_object())
        return 0;
    int replies = 0;
    server.dispatchMethod(*value, [&](std::optional<Json> reply) {
        ++replies;
        if (reply)
            checkReply(*reply);
    });
    if (replies != 1)
        std::abort();
    return 0;
}
