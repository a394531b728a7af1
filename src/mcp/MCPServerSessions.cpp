/*
 * Finds the session a tool call names, renders a session's newest revision and gives the words
 * shown for an operation. requireSession turns a missing or unknown id into an MCPOperationError,
 * while renderLatestRevision returns no picture for an unknown session or one without revisions.
 * Both use the store's lookup, which makes the pixels whole first and can itself throw when memory
 * for that is refused.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "mcp/ToolArguments.h"

#include <array>
#include <utility>

namespace pixoranda {

namespace {

// The size is written out and has to equal the number of pairs: a 33rd does not compile, and with
// 31 the last would be an empty pair that an empty operation name matches.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> displayNames { {
    { "highlight", "Highlight" }, { "box", "Box" }, { "rectangle", "Box" }, { "circle", "Circle" },
    { "spotlight", "Spotlight" }, { "blur", "Blur" }, { "hide", "Blur" }, { "redact", "Blur" },
    { "arrow", "Arrow" }, { "step", "Step number" }, { "text", "Label" }, { "magnifier", "Magnifier" },
    { "pop_out", "Pop out" }, { "lift", "Pop out" }, { "pencil", "Drawing" }, { "image", "Image" },
    { "update", "Changed a mark" }, { "move", "Moved a mark" }, { "remove", "Removed a mark" },
    { "delete", "Removed a mark" }, { "clear", "Cleared marks" }, { "hide_sensitive", "Hid sensitive info" },
    { "background", "Background" }, { "padding", "Padding" }, { "shadow", "Shadow" },
    { "window_frame", "Window frame" }, { "fit_to_window", "Fit to window" }, { "auto_balance", "Auto balance" },
    { "crop", "Crop" }, { "device", "Device frame" }, { "mockup_3d", "3D mockup" }, { "position", "Moved the screenshot" },
} };
}

// Returns a copy, so the caller does not depend on the store's entry, which a later create may
// prune.
MCPSession MCPServer::requireSession(const Json& arguments) const
{
    const std::optional<std::string> id = shotIDArgument(arguments);
    if (!id)
        throw MCPOperationError("Needs \"shot_id\" (from pixoranda_capture). Received: " + lastCallDescription);
    const MCPSession* session = store.session(*id);
    if (!session)
        throw MCPOperationError("No session " + *id + "; it may have expired. Capture again.");
    return *session;
}

std::optional<std::string_view> MCPServer::operationDisplayNames(std::string_view operation)
{
    for (const auto& [name, words] : displayNames)
        if (name == operation)
            return words;
    return std::nullopt;
}

std::optional<QImage> MCPServer::renderLatestRevision(const std::string& sessionID, MCPSessionStore& store)
{
    const MCPSession* session = store.session(sessionID);
    if (!session)
        return std::nullopt;
    const MCPRevision* latest = session->revision();
    if (!latest)
        return std::nullopt;
    return store.render(*session, *latest);
}

}
