/*
 * Builds the answers for one HTML page served as a UI resource: its list entry and its read
 * result, with the logo written into the page's script. The page is put together on the first
 * matching read and kept, so later reads copy the finished text.
 */
#include "mcp/MCPPreviewResource.h"

#include "mcp/MCPServerIcons.h"

namespace pixoranda {

namespace {

constexpr const char* pageMimeType = "text/html;profile=mcp-app";
constexpr std::string_view uriPrefix = "ui://pixoranda/preview";
constexpr std::string_view logoPlaceholder = "__PIXORANDA_LOGO__";

Json resourceMeta() { return Json { { "ui", Json { { "prefersBorder", false } } } }; }

// The logo as the text of a double-quoted script string. The page puts it into its own markup,
// where HTML needs no namespace attribute.
std::string logoScriptString()
{
    std::string svg = mcpLogoSVG().toStdString();
    constexpr std::string_view namespaceAttribute = " xmlns=\"http://www.w3.org/2000/svg\"";
    if (const auto at = svg.find(namespaceAttribute); at != std::string::npos)
        svg.erase(at, namespaceAttribute.size());
    std::string escaped;
    escaped.reserve(svg.size() + 64);
    // A double-quoted script string can't span lines, so line breaks are dropped; `a="1"` comes
    // out as `a=\"1\"`.
    for (const char c : svg) {
        if (c == '\n' || c == '\r')
            continue;
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string pageWithLogo()
{
    std::string page(previewPageTemplate());
    // Only the first placeholder is filled; a template without one is served as it is.
    if (const auto at = page.find(logoPlaceholder); at != std::string::npos)
        page.replace(at, logoPlaceholder.size(), logoScriptString());
    return page;
}

}

Json previewResourceEntry()
{
    return Json {
        { "uri", previewResourceURI },
        { "name", "Pixoranda preview" },
        { "description", "Shows the screenshot Pixoranda made, large, inside the chat." },
        { "mimeType", pageMimeType },
        { "_meta", resourceMeta() },
    };
}

std::optional<Json> readPreviewResource(const std::string& uri)
{
    if (!uri.starts_with(uriPrefix))
        return std::nullopt;
    // Built once, even when the first reads come on several threads together.
    static const std::string page = pageWithLogo();
    return Json { { "contents",
        Json::array({ Json { { "uri", uri }, { "mimeType", pageMimeType }, { "text", page }, { "_meta", resourceMeta() } } }) } };
}

}
