/*
 * Turns one constant table of tools into the JSON list that a host reads. Each row's name is the
 * key to everything else: the description, the argument schema and the "_meta" pointer are looked
 * up by it while the list is built. A name spelled differently in one of those places still
 * compiles, and yields an empty description, a null schema or no pointer.
 */
#include "mcp/MCPToolCatalogue.h"

#include "mcp/MCPPreviewResource.h"
#include "mcp/MCPToolSchemas.h"

#include <array>

namespace pixoranda {

namespace {

// The flags run read-only, destructive, open world; all are bool, so the compiler can't notice a
// swap. The count is fixed too: a tenth row needs a larger number, and a removed row would leave a
// blank entry at the end.
constexpr std::array<MCPToolEntry, 9> entries { {
    { "pixoranda_capture", "Capture", true, false, false },
    { "pixoranda_list_windows", "List windows", true, false, false },
    { "pixoranda_inspect", "Inspect elements", true, false, false },
    { "pixoranda_apply_operations", "Apply edits", false, false, false },
    { "pixoranda_preview", "Preview", true, false, false },
    { "pixoranda_export", "Export", false, true, false },
    { "pixoranda_recent_images", "Recent images", true, false, false },
    { "pixoranda_open_image", "Open image", true, false, false },
    { "pixoranda_status", "Status", true, false, false },
} };

}

std::span<const MCPToolEntry> mcpToolEntries() { return entries; }

Json mcpToolCatalogue()
{
    Json tools = Json::array();
    for (const MCPToolEntry& entry : entries) {
        Json tool {
            { "name", entry.name },
            { "title", entry.title },
            { "description", toolDescription(entry.name) },
            { "inputSchema", toolInputSchema(entry.name) },
            { "annotations",
                Json { { "title", entry.title }, { "readOnlyHint", entry.readOnly }, { "destructiveHint", entry.destructive },
                    { "openWorldHint", entry.openWorld } } },
        };
        // Other tools get no "_meta" key at all, not a null one.
        if (previewUIToolNames().contains(entry.name))
            tool["_meta"] = previewUIToolMeta();
        tools.push_back(std::move(tool));
    }
    return tools;
}

const std::set<std::string, std::less<>>& previewUIToolNames()
{
    static const std::set<std::string, std::less<>> names { "pixoranda_capture", "pixoranda_apply_operations",
        "pixoranda_preview", "pixoranda_open_image" };
    return names;
}

Json previewUIToolMeta()
{
    return Json {
        { "ui", Json { { "resourceUri", previewResourceURI }, { "visibility", Json::array({ "model", "app" }) } } },
        { "ui/resourceUri", previewResourceURI },
    };
}

}
