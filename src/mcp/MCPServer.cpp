/*
 * Answers JSON-RPC requests and runs the tools behind tools/call. A message goes through `handle`
 * to the GUI thread, where `dispatchMethod` picks the answer; a tool call goes on to
 * `dispatchTool`, which finds the handler by name and turns its outcome or exception into one
 * result object. The result travels back through the callbacks to a `ToolReply`, which wraps it
 * with the request's id. `statelessReply` can also be asked directly from another thread, so the
 * lists and the reader it uses must be set before requests come.
 */
#include "mcp/MCPServer.h"

#include "capture/CaptureError.h"
#include "mcp/MCPCallLog.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPInstructions.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPPreviewResource.h"
#include "mcp/MCPServerIcons.h"
#include "mcp/MCPToolCatalogue.h"
#include "mcp/JsonLine.h"
#include "mcp/ToolArguments.h"
#include "platform/AppNotifications.h"
#include "platform/AppVersion.h"
#include "platform/Log.h"
#include "platform/SerialQueue.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace pixoranda {

namespace {

constexpr const char* permissionSentence
    = "Pixoranda doesn't have Screen Recording permission. Ask the user to open Pixoranda → Settings… → "
      "Permissions and allow it (then quit and reopen Pixoranda).";

// The id goes back exactly as it came, since the client matches replies to requests by it.
Json errorReply(const Json& id, int code, std::string message)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "error", Json { { "code", code }, { "message", std::move(message) } } } };
}

Json successReply(const Json& id, Json result)
{
    return Json { { "jsonrpc", "2.0" }, { "id", id }, { "result", std::move(result) } };
}

// The system log is one line per entry: control characters an assistant put into a tool name or
// a key would otherwise start lines of their own.
std::string oneLine(std::string text)
{
    // The cast matters for UTF-8: where char is signed, bytes from 0x80 up are negative and would
    // count as below 0x20, turning "é" into two spaces.
    std::ranges::replace_if(text, [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }, ' ');
    return text;
}

// The answer to one tools/call. A tool's completion that is let go of without being called (a
// handler that returned, or dropped what it kept, without answering) still answers, with an error
// naming the tool: its client would otherwise wait for ever, and the bridge keep one of the
// connection's few places for it.
class ToolReply final {
public:
    ToolReply(Json id, std::string tool, MCPServer::Reply reply)
        : m_id(std::move(id))
        , m_tool(std::move(tool))
        , m_reply(std::move(reply))
    {
    }
    // Each copy's destructor could send an answer of its own, so the one object is shared through
    // a pointer instead.
    ToolReply(const ToolReply&) = delete;
    ToolReply& operator=(const ToolReply&) = delete;
    ~ToolReply()
    {
        // `answer` empties `m_reply`, so one that is still set means nobody answered.
        if (!m_reply)
            return;
        // An exception that leaves a destructor ends the process, so a failure to build or send
        // this reply is logged here.
        try {
            m_reply(errorReply(m_id, -32000, "The tool " + m_tool + " ended without an answer."));
        } catch (const std::exception& error) {
            logLine("[Pixoranda MCP] ", QStringLiteral("the error for a lost answer failed: %1").arg(QString::fromUtf8(error.what())));
        }
    }

    void answer(Json result)
    {
        // Cleared before the call, so the destructor sends nothing more even if the reply throws.
        // The explicit null is needed because a moved-from std::function may still hold something.
        // A second call would find no reply to call; `dispatchTool` lets only the first answer
        // through.
        const MCPServer::Reply reply = std::move(m_reply);
        m_reply = nullptr;
        reply(MCPServer::resultEnvelope(m_id, std::move(result)));
    }

private:
    Json m_id;
    std::string m_tool;
    MCPServer::Reply m_reply;
};

std::string versionText()
{
    // A null pointer can't be made into a std::string, so null and empty both become "0".
    const char* version = appVersion();
    return version && *version ? version : "0";
}

}

MCPServer& MCPServer::shared()
{
    // The setup runs inside the static's initialiser: a second thread that asks meanwhile waits
    // until the tools, the lists and the reader are all in place.
    static MCPServer& server = [] () -> MCPServer& {
        static MCPServer made;
        made.routeBuiltInTools();
        made.toolCatalogue = mcpToolCatalogue;
        made.resources = { previewResourceEntry() };
        made.readResource = readPreviewResource;
        return made;
    }();
    return server;
}

MCPServer::MCPServer()
    : MCPServer(MCPSessionStore::shared())
{
}

MCPServer::MCPServer(MCPSessionStore& store)
    : store(store)
{
}

// The capture and status tools take `done` themselves and may answer later; the others are wrapped
// to answer before their handler returns. The handlers keep `this`, so the server must outlive
// every call.
void MCPServer::routeBuiltInTools()
{
    route("pixoranda_capture", [this](const Json& arguments, ToolDone done) { capture(arguments, std::move(done)); });
    route("pixoranda_list_windows", synchronousTool([this](const Json& arguments) { return listWindows(arguments); }));
    route("pixoranda_inspect", synchronousTool([this](const Json& arguments) { return inspect(arguments); }));
    route("pixoranda_apply_operations", synchronousTool([this](const Json& arguments) { return applyOperations(arguments); }));
    route("pixoranda_preview", synchronousTool([this](const Json& arguments) { return preview(arguments); }));
    route("pixoranda_export", synchronousTool([this](const Json& arguments) { return exportImage(arguments); }));
    route("pixoranda_open_image", synchronousTool([this](const Json& arguments) { return openImage(arguments); }));
    route("pixoranda_recent_images", synchronousTool([this](const Json& arguments) { return recentImages(arguments); }));
    route("pixoranda_status", [this](const Json& arguments, ToolDone done) { status(arguments, std::move(done)); });
}

const std::vector<std::string>& MCPServer::supportedProtocolVersions()
{
    static const std::vector<std::string> versions { "2024-11-05", "2025-03-26", "2025-06-18" };
    return versions;
}

// Routing a name again replaces its earlier handler.
void MCPServer::route(std::string name, ToolHandler handler) { m_tools[std::move(name)] = std::move(handler); }

MCPServer::ToolHandler MCPServer::synchronousTool(std::function<Json(const Json&)> body)
{
    // If the body throws, `done` is not called and the exception goes up to the catch in
    // `dispatchTool`.
    return [body = std::move(body)](const Json& arguments, ToolDone done) { done(body(arguments)); };
}

void MCPServer::handle(Json message, Reply reply)
{
    // On the GUI thread the request is handled at once, so the reply may come before `handle`
    // returns.
    if (isMainThread()) {
        dispatchMethod(message, std::move(reply));
        return;
    }
    runOnMain([this, message = std::move(message), reply = std::move(reply)]() mutable {
        dispatchMethod(message, std::move(reply));
    });
}

void MCPServer::dispatchMethod(const Json& message, Reply reply)
{
    const auto idIt = message.find("id");
    // A null id counts as none, and the method is not even looked at.
    if (idIt == message.end() || idIt->is_null()) {
        reply(std::nullopt);
        return;
    }
    const Json& id = *idIt;
    const auto methodIt = message.find("method");
    // A method that is missing or not a string becomes empty text, which no branch below takes, so
    // it ends as -32601.
    const std::string method = methodIt != message.end() && methodIt->is_string() ? methodIt->get<std::string>() : std::string();
    const auto paramsIt = message.find("params");
    // Static, so that `params` can refer to either object without a copy.
    static const Json emptyObject = Json::object();
    const Json& params = paramsIt != message.end() && paramsIt->is_object() ? *paramsIt : emptyObject;

    if (std::optional<Json> answer = statelessReply(message)) {
        reply(std::move(answer));
    } else if (method == "initialize") {
        reply(successReply(id, initializeResult(params)));
    } else if (method == "tools/call") {
        const std::optional<std::string> name = argString("name", params);
        const Json arguments = toolArguments(params);
        // Has to come before the call: a tool's error may quote `lastCallDescription`, which must
        // describe this request.
        logToolCall(name.value_or(""), params, arguments);
        // Takes its own copy of the id, which otherwise lives in `message` and may be gone when a
        // tool answers later. The completion holds the only lasting pointer, so dropping its last
        // copy runs the destructor and sends the error.
        auto answer = std::make_shared<ToolReply>(id, name.value_or(""), std::move(reply));
        callTool(name.value_or(""), arguments, [answer](Json result) { answer->answer(std::move(result)); });
    } else {
        reply(errorReply(id, -32601, "Method not found: " + method));
    }
}

std::optional<Json> MCPServer::statelessReply(const Json& message) const
{
    const auto idIt = message.find("id");
    const auto methodIt = message.find("method");
    if (idIt == message.end() || idIt->is_null() || methodIt == message.end() || !methodIt->is_string())
        return std::nullopt;
    const Json& id = *idIt;
    const std::string& method = methodIt->get_ref<const std::string&>();
    if (method == "ping")
        return successReply(id, Json::object());
    if (method == "tools/list")
        return successReply(id, Json { { "tools", toolList() } });
    if (method == "resources/list")
        return successReply(id, Json { { "resources", resources } });
    // Templates and prompts get empty lists, so a client that asks for them sees no error.
    if (method == "resources/templates/list")
        return successReply(id, Json { { "resourceTemplates", Json::array() } });
    if (method == "prompts/list")
        return successReply(id, Json { { "prompts", Json::array() } });
    if (method == "resources/read") {
        const auto paramsIt = message.find("params");
        const std::string uri = paramsIt != message.end() && paramsIt->is_object() ? argString("uri", *paramsIt).value_or("") : "";
        // With no reader set, every uri is answered as not found.
        if (std::optional<Json> result = readResource ? readResource(uri) : std::nullopt)
            return successReply(id, std::move(*result));
        return errorReply(id, -32002, "Resource not found: " + uri);
    }
    return std::nullopt;
}

Json MCPServer::initializeResult(const Json& params) const
{
    const std::string requested = argString("protocolVersion", params).value_or(defaultProtocolVersion);
    const Json* client = argObject("clientInfo", params);
    // A client that calls itself "diagnose" is answered like the others but raises no
    // notification.
    const bool fromDiagnose = client && argString("name", *client) == std::optional<std::string>("diagnose");
    if (!fromDiagnose)
        AppNotifications::shared().postAIConnected();

    const auto& versions = supportedProtocolVersions();
    // A version on the list is echoed and any other gets the default: "2024-11-05" comes back
    // unchanged, "2023-01-01" is answered with "2025-06-18".
    const bool supported = std::ranges::find(versions, requested) != versions.end();
    return Json {
        { "protocolVersion", supported ? requested : defaultProtocolVersion },
        { "capabilities",
            Json {
                { "tools", Json { { "listChanged", false } } },
                { "resources", Json { { "listChanged", false } } },
                { "extensions", Json { { "io.modelcontextprotocol/ui", Json::object() } } },
            } },
        { "serverInfo",
            Json { { "name", "pixoranda" }, { "title", "Pixoranda" }, { "version", versionText() }, { "icons", mcpServerIcons() } } },
        { "instructions", mcpServerInstructions() },
    };
}

Json MCPServer::toolList() const
{
    if (toolCatalogue)
        return toolCatalogue();
    // The fallback lists the tools in name order, as the map is sorted, with a schema that takes
    // any object.
    Json tools = Json::array();
    for (const auto& [name, handler] : m_tools)
        tools.push_back(Json { { "name", name }, { "inputSchema", Json { { "type", "object" } } } });
    return tools;
}

void MCPServer::callTool(std::string name, Json arguments, ResultDone done)
{
    if (isMainThread()) {
        dispatchTool(name, arguments, std::move(done));
        return;
    }
    // The lambda owns the name and the arguments, because `dispatchTool` takes them by reference
    // and this call has returned by the time it runs.
    runOnMain([this, name = std::move(name), arguments = std::move(arguments), done = std::move(done)]() mutable {
        dispatchTool(name, arguments, std::move(done));
    });
}

void MCPServer::dispatchTool(const std::string& name, const Json& arguments, ResultDone done)
{
    const auto it = m_tools.find(name);
    if (it == m_tools.end()) {
        done(errorResult("Unknown tool " + name + "."));
        return;
    }
    // A handler answers once: a second answer, or a throw after answering, is ignored.
    auto once = std::make_shared<ResultDone>(std::move(done));
    const auto finish = [once](Json result) {
        // All copies of `finish` share this slot. It is emptied before the callback runs, so a
        // callback that throws, or leads back here, isn't called twice.
        if (!*once)
            return;
        const ResultDone callback = std::move(*once);
        *once = nullptr;
        callback(std::move(result));
    };
    try {
        it->second(arguments, [finish](ToolOutcome outcome) {
            if (Json* result = std::get_if<Json>(&outcome))
                finish(std::move(*result));
            else
                finish(errorResultFor(std::get<std::exception_ptr>(outcome)));
        });
    } catch (...) {
        // Catches only what is thrown before the handler returns; a later failure has to arrive as
        // an exception pointer in the outcome.
        finish(errorResultFor(std::current_exception()));
    }
}

Json MCPServer::errorResultFor(const std::exception_ptr& error)
{
    // Rethrown to sort the error by its type, so the pointer must not be null. The first matching
    // handler wins, which is why the general std::exception comes after the particular types.
    try {
        std::rethrow_exception(error);
    } catch (const MCPOperationError& refusal) {
        return errorResult(refusal.description);
    } catch (CaptureError captureError) {
        if (captureError == CaptureError::noScreenRecordingPermission)
            return errorResult(permissionSentence);
        return errorResult(errorDescription(captureError).toStdString());
    } catch (const std::exception& other) {
        return errorResult(other.what());
    } catch (...) {
        return errorResult("The tool failed for an unknown reason.");
    }
}

Json MCPServer::resultEnvelope(const Json& id, Json result) { return successReply(id, std::move(result)); }

Json MCPServer::toolArguments(const Json& params)
{
    const Json* arguments = argAny("arguments", params);
    if (!arguments)
        return Json::object();
    if (arguments->is_object())
        return *arguments;
    // The text `{"a":1}` gives the same arguments as the object itself, while `[1]` parses but is
    // no object and falls through to the empty one.
    if (arguments->is_string()) {
        // The same parser as the wire: a string of deeply nested JSON must not get past the depth
        // limit the line itself was held to.
        std::optional<Json> parsed = parseJsonLine(arguments->get_ref<const std::string&>());
        if (parsed && parsed->is_object())
            return std::move(*parsed);
    }
    return Json::object();
}

void MCPServer::logToolCall(const std::string& name, const Json& params, const Json& arguments)
{
    // Kept with its control characters; only the copy for the system log has them replaced.
    lastCallDescription = MCPCallLog::describe(name, params, arguments);
    logLine("[Pixoranda MCP] ", oneLine(lastCallDescription));
    MCPCallLog::record(params);
}

}
