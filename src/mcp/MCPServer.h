#pragma once
#include "capture/WindowInfo.h"
#include "mcp/MCPCaptureServices.h"
#include "mcp/MCPSessionStore.h"
#include "model/Json.h"

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pixoranda {

// The application's end of the agent protocol (JSON-RPC 2.0). It takes one parsed request at a
// time, answers the protocol's own methods (initialize, ping, the lists) and hands tools/call to
// the tool handlers it was given, turning whatever a tool returns or throws into a reply. It keeps
// no connection state: it does not know who sent a request, and a request without an id is not
// carried out. Everything runs on the GUI thread; tools that wait (captures) answer later through
// their completion, so replies may leave in another order than requests came.
class MCPServer final {
public:
    using Reply = std::function<void(std::optional<Json> reply)>;
    // A tool's answer: its result object, or the error it failed with.
    using ToolOutcome = std::variant<Json, std::exception_ptr>;
    using ToolDone = std::function<void(ToolOutcome outcome)>;
    // A tool handler gets the arguments object and calls `done` once, at once or later; it may
    // also throw before it returns.
    using ToolHandler = std::function<void(const Json& arguments, ToolDone done)>;
    using ResultDone = std::function<void(Json result)>;

    static MCPServer& shared();
    MCPServer(); // a server of its own on the shared store, with no tools routed (tests)
    explicit MCPServer(MCPSessionStore& store);

    MCPSessionStore& store;
    // Captures, the window list and the area selector for the capture tools (this process's id).
    std::shared_ptr<MCPCaptureServices> captureService = std::make_shared<MCPCaptureServices>();
    std::string lastCallDescription = "none yet";

    static const std::vector<std::string>& supportedProtocolVersions();
    static constexpr const char* defaultProtocolVersion = "2025-06-18";

    // Tool routing: calls of `name` go to the handler. Names not routed answer "Unknown tool".
    void route(std::string name, ToolHandler handler);
    // Routes the tools this build has (the shared server does so when it is made).
    void routeBuiltInTools();
    // A handler from a body that answers before it returns (or throws).
    static ToolHandler synchronousTool(std::function<Json(const Json& arguments)> body);

    // What tools/list answers; until a catalogue is given, one entry per routed tool. The lists
    // and the reader are answered from the bridge's thread: they are set, and tools routed, before
    // requests come, and the catalogue and the reader may be called from any thread.
    std::function<Json()> toolCatalogue;
    // The resources of resources/list and the reader of resources/read (nothing: not found).
    std::vector<Json> resources;
    std::function<std::optional<Json>(const std::string& uri)> readResource;

    // One request from the bridge, from any thread; continues on the GUI thread.
    void handle(Json message, Reply reply);
    // The method switch, on the GUI thread. `reply` is called once: with nothing for a request
    // without an id.
    void dispatchMethod(const Json& message, Reply reply);
    // The reply to a request that needs neither the sessions nor the GUI thread (ping, the lists of
    // tools, resources and prompts, reading a resource), from any thread; nothing for every other
    // request, which goes to dispatchMethod. An agent's housekeeping is then answered however busy
    // the GUI thread is.
    std::optional<Json> statelessReply(const Json& message) const;
    // The tool's result object, never a failure (failures become error results); from any thread,
    // answering on the GUI thread.
    void callTool(std::string name, Json arguments, ResultDone done);
    void dispatchTool(const std::string& name, const Json& arguments, ResultDone done);

    static Json resultEnvelope(const Json& id, Json result);
    // The arguments object of a tools/call: an object, or the JSON text of one; else empty.
    static Json toolArguments(const Json& params);
    // Records the call in `lastCallDescription`, the system log and the call log file.
    void logToolCall(const std::string& name, const Json& params, const Json& arguments);
    // The error result a tool's failure becomes.
    static Json errorResultFor(const std::exception_ptr& error);

    Json initializeResult(const Json& params) const;

    // The session a tool names by its shot id (a copy: tools change it and store it back). Throws
    // MCPOperationError when no id was given or no such session is stored; the sentence for a
    // missing id quotes `lastCallDescription`, which describes the call being handled.
    MCPSession requireSession(const Json& arguments) const;
    // The words a step line uses for an operation ("Box" for box and rectangle); none for names
    // that are not operations.
    static std::optional<std::string_view> operationDisplayNames(std::string_view operation);
    // The finished picture of a session's latest revision, for an operation that places another
    // capture as a picture; none for a session that is not (or no longer) stored.
    static std::optional<QImage> renderLatestRevision(const std::string& sessionID, MCPSessionStore& store);

    // The edit tool: applies a batch of operations to a revision, stores the outcome as a new one
    // when anything succeeded, and answers with the results, step lines, marks and a picture when
    // the preview rule asks for one.
    Json applyOperations(const Json& arguments);
    // The picture of a revision with the list of revisions, or a zoomed part of the raw capture.
    Json preview(const Json& arguments);
    // An operation of these in a batch, or an "update" with one of these keys, makes the automatic
    // preview send a small picture.
    static std::span<const std::string_view> previewTriggerOps();
    static std::span<const std::string_view> previewTriggerUpdateKeys();

    // The capture tool: takes a capture by "target", opens a session for it and answers with
    // `captureResult`; asynchronous (other requests are answered while it waits).
    void capture(const Json& arguments, ToolDone done);
    // The windows and displays the capture tool can take; never suspends.
    Json listWindows(const Json& arguments) const;
    // The interface elements and sensitive text of a session's capture, filtered; reads only.
    Json inspect(const Json& arguments) const;
    // The answer for a new session: its facts as text and the raw capture as a picture (at most
    // 1024 pixels on its longest side).
    static Json captureResult(const MCPSession& session, const std::string& status);
    // The "desktop_mobile" target: the browser's page shot as on the desktop and as on a phone,
    // three sessions made of them (desktop, mobile, and the laptop-and-phone mockup), answered
    // with the rendered mockup; asynchronous.
    void captureDesktopMobile(const Json& arguments, ToolDone done);
    // The sessions of a finished desktop-and-mobile capture, with the facts of its answer. A failed
    // mockup step throws, leaving the sessions made so far as far as they got.
    struct DesktopMobileSessions {
        Json facts;
        MCPSession mockup;
    };
    DesktopMobileSessions desktopMobileSessions(Capture desktop, Capture mobile);
    // The answer to it: the facts and the mockup's picture. Reads only its argument, so it runs on
    // any thread; the tool draws it off the GUI thread.
    static Json desktopMobileAnswer(const DesktopMobileSessions& made);
    // A copy of the session with one more revision: the operations applied to its latest state
    // (pictures of other sessions rendered from this store), stored under its id. Throws "Couldn't
    // build the mockup: " and the first failed result, leaving the stored session as it was.
    MCPSession makeSessionWithOperations(MCPSession session, std::span<const Json> operations, const std::string& note);
    // The health report of the agent road: six checks (the two permissions, the screen capture,
    // and one box, render and PNG export of a small test picture), "ready" when the last four
    // passed, and the names requests may use. Never fails: every problem becomes a row with
    // "ok": false. It waits once, for the screen capture's answer; `done` runs on the GUI thread.
    // The settings window's connection check calls it on the shared server.
    void selfTest(std::function<void(Json report)> done);
    // A revision written as an image file into one of the user's folders: never outside it, never
    // over a file unless asked, atomically.
    Json exportImage(const Json& arguments);
    // A picture file from the readable folders as a new session, answered as a capture is.
    Json openImage(const Json& arguments);
    // The newest picture files directly in the readable folders, newest first.
    Json recentImages(const Json& arguments) const;
    // The status tool: the report as its text, never an error result.
    void status(const Json& arguments, ToolDone done);
    // Owners whose windows are never offered or taken: the assistants' and our own.
    static const QSet<QString>& assistantAppNames();

private:
    Json toolList() const;

    std::map<std::string, ToolHandler, std::less<>> m_tools;
};

}
