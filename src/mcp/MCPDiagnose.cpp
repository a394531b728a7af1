/*
 * Checks the road to the running application in stages and prints a line for each. One connection
 * carries three JSON-RPC requests in turn: the handshake, the tool list and a call of the status
 * tool. Every request goes through the same send-and-wait routine, and small readers pick the
 * needed parts out of the reply, treating a wrong shape like a missing answer. No connection, no
 * handshake or no status report ends the run at once with 1.
 */
#include "mcp/MCPDiagnose.h"

#include "mcp/JsonLine.h"
#include "mcp/McpCommandLine.h"
#include "platform/AppVersion.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pixoranda {

namespace {

constexpr size_t readChunk = 262144;
constexpr const char* protocolVersion = "2025-06-18";

// The status report inside a tools/call reply: the first content item's text, as a JSON object.
std::optional<Json> statusReport(const std::optional<Json>& reply)
{
    if (!reply)
        return std::nullopt;
    const auto result = reply->find("result");
    if (result == reply->end() || !result->is_object())
        return std::nullopt;
    const auto content = result->find("content");
    if (content == result->end() || !content->is_array() || content->empty() || !content->front().is_object())
        return std::nullopt;
    const auto text = content->front().find("text");
    if (text == content->front().end() || !text->is_string())
        return std::nullopt;
    // The report is JSON written as text inside the JSON reply, so it needs a second parse.
    std::optional<Json> report = parseJsonLine(text->get<std::string>());
    if (!report || !report->is_object())
        return std::nullopt;
    return report;
}

// A missing member or one of another type gives an empty string, so a malformed row still prints.
std::string stringMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON boolean counts: 1 or "true" reads as false, and so does a missing member.
bool isTrue(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// An absent, failed or malformed reply counts as 0 tools, the same as an empty list.
size_t toolCount(const std::optional<Json>& reply)
{
    if (!reply)
        return 0;
    const auto result = reply->find("result");
    if (result == reply->end() || !result->is_object())
        return 0;
    const auto tools = result->find("tools");
    return tools != result->end() && tools->is_array() ? tools->size() : 0;
}

}

DiagnoseSettings DiagnoseSettings::standard()
{
    DiagnoseSettings settings;
    // runDiagnose calls `print` without testing it, so settings built another way must set it too.
    settings.print = [](const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        // Shows each line at once even when output goes to a pipe, since the next step may wait
        // many seconds.
        std::fflush(stdout);
    };
    return settings;
}

std::optional<Json> diagnoseRequest(const Json& request, int fd, double timeout)
{
    std::string line;
    // Writing the JSON out throws on strings that are not valid UTF-8; that becomes the same empty
    // result as a failed write.
    try {
        line = request.dump() + "\n";
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!writeAllBytes(fd, line))
        return std::nullopt;
    using Clock = std::chrono::steady_clock;
    // Fixed once, so a reply trickling in piece by piece cannot extend the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::string received;
    std::string chunk(readChunk, '\0');
    for (;;) {
        // Rounded up so that a last 0.4 ms counts as 1 ms; rounding down would give 0 and end the
        // wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd readable { fd, POLLIN, 0 };
        // Waits in slices of at most one second, which also keeps the value within an int. An
        // empty slice goes back to the deadline test above.
        const int ready = ::poll(&readable, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return std::nullopt;
        if (ready == 0)
            continue;
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the other side closed the connection; a line received only in part is
        // dropped.
        if (n <= 0)
            return std::nullopt;
        received.append(chunk.data(), size_t(n));
        // A long reply may span several reads, so the search runs over everything gathered so far.
        const size_t end = received.find('\n');
        if (end == std::string::npos)
            continue;
        // Bytes after the first line feed are lost with the local buffer, and the reply's id is
        // not compared. Callers therefore send one request at a time and read its reply before the
        // next.
        std::optional<Json> reply = parseJsonLine(std::string_view(received).substr(0, end));
        if (!reply || !reply->is_object())
            return std::nullopt;
        return reply;
    }
}

int runDiagnose(const DiagnoseSettings& settings)
{
    const auto& print = settings.print;
    print("Pixoranda MCP check");
    print("  App: " + relayAppBundleURL());
    print(std::string("  Version: ") + appVersion());

    const std::string socketPath = settings.relay.socketPath();
    // The connection that answered, through the socket or the application's link alike.
    std::optional<int> fd;
    if (const int connected = connectStartingApp(settings.relay, settings.relay.startTimeout); connected >= 0)
        fd = connected;
    if (!fd) {
        print("  ✗ Couldn't reach Pixoranda (socket " + socketPath + "). Open Pixoranda and try again.");
        return 1;
    }
    print("  ✓ Pixoranda is running and answering");

    const Json handshake { { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "initialize" },
        { "params", { { "protocolVersion", protocolVersion }, { "capabilities", Json::object() },
                        { "clientInfo", { { "name", "diagnose" }, { "version", "1" } } } } } };
    const std::optional<Json> greeting = diagnoseRequest(handshake, *fd, settings.replyTimeout);
    // A JSON-RPC error reply carries "error" instead of "result", so a refused handshake fails
    // here too.
    if (!greeting || !greeting->contains("result")) {
        print("  ✗ The MCP handshake failed");
        return 1;
    }
    print(std::string("  ✓ MCP handshake (protocol ") + protocolVersion + ")");

    // An empty list does not stop the run, so the status rows still get printed, but it makes the
    // exit status 1.
    const size_t tools = toolCount(diagnoseRequest(Json { { "jsonrpc", "2.0" }, { "id", 2 }, { "method", "tools/list" } }, *fd, settings.replyTimeout));
    print(tools > 0 ? "  ✓ " + std::to_string(tools) + " tools available" : std::string("  ✗ No tools listed"));

    const Json statusCall { { "jsonrpc", "2.0" }, { "id", 3 }, { "method", "tools/call" },
        { "params", { { "name", "pixoranda_status" }, { "arguments", Json::object() } } } };
    const std::optional<Json> report = statusReport(diagnoseRequest(statusCall, *fd, settings.replyTimeout));
    if (!report) {
        print("  ✗ The status tool didn't answer");
        return 1;
    }
    // Without a "checks" array no rows are printed, and the verdict rests on "ready" alone.
    if (const auto checks = report->find("checks"); checks != report->end() && checks->is_array())
        for (const Json& row : *checks) {
            if (!row.is_object())
                continue;
            print(std::string("  ") + (isTrue(row, "ok") ? "✓" : "✗") + " " + stringMember(row, "check") + ": " + stringMember(row, "detail"));
        }
    const bool ready = isTrue(*report, "ready");
    print(ready ? "Ready: Claude can use Pixoranda." : "Not ready: fix the items marked ✗.");
    // The condition covers both tests: 0 needs at least one tool and "ready" true.
    return tools == 0 || !ready ? 1 : 0;
}

void runMCPDiagnose()
{
    std::exit(runDiagnose(DiagnoseSettings::standard()));
}

}
