#pragma once
#include "model/Json.h"

#include <set>
#include <span>
#include <string>
#include <string_view>

namespace pixoranda {

// One tool of the agent server: the name calls dispatch by, the title hosts show, and the hints
// that tell a host what calling it may do.
struct MCPToolEntry {
    std::string_view name;
    std::string_view title;
    bool readOnly;
    bool destructive;
    bool openWorld;
};

// The nine tools in the order hosts list them. Every list of tools (tools/list, the extension
// manifest) is made from this one table.
std::span<const MCPToolEntry> mcpToolEntries();

// The catalogue objects, built afresh on every call: "name", "title", "description", "inputSchema",
// "annotations" (the title again and the three hints) and, for the tools whose results the preview
// page shows, "_meta".
Json mcpToolCatalogue();

// The tools whose results the preview page can show.
const std::set<std::string, std::less<>>& previewUIToolNames();
// The pointer to the preview page that those tools carry.
Json previewUIToolMeta();

}
