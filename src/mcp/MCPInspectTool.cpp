#include "mcp/MCPContent.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPToolHelpers.h"
#include "mcp/ToolArguments.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

constexpr std::int64_t defaultLimit = 80;
constexpr std::int64_t largestLimit = 300;
constexpr double smallestSide = 4;
constexpr int labelLimit = 160;
constexpr int textLimit = 200;

// A unit rectangle in the capture's pixels, each value cut toward zero.
Json pixelRect(const Rect& unit, double width, double height)
{
    const auto cut = [](double value) { return std::int64_t(std::trunc(value)); };
    return Json::array({ cut(unit.origin.x * width), cut(unit.origin.y * height), cut(unit.size.width * width),
        cut(unit.size.height * height) });
}

Json elementJSON(const UIElementSnapshot& element, double width, double height)
{
    Json row {
        { "id", element.id },
        { "type", element.roleName().toStdString() },
        { "role", element.role.toStdString() },
        { "rect", pixelRect(element.frame, width, height) },
        { "source", "accessibility" },
        { "confidence", 1.0 },
    };
    std::optional<QString> label;
    if (element.title)
        label = firstCharacters(*element.title, labelLimit);
    else if (element.elementDescription)
        label = firstCharacters(*element.elementDescription, labelLimit);
    if (label)
        row["label"] = label->toStdString();
    if (element.value && element.value != label)
        row["text"] = firstCharacters(*element.value, textLimit).toStdString();
    if (element.parent)
        row["parent"] = *element.parent;
    if (!element.isEnabled)
        row["enabled"] = false;
    return row;
}

Json sensitiveJSON(const SensitiveRegion& region, double width, double height)
{
    return Json { { "kind", rawValue(region.kind) }, { "rect", pixelRect(region.frame, width, height) } };
}

bool containsText(const std::optional<QString>& text, const QString& query)
{
    return text && text->contains(query, Qt::CaseInsensitive);
}

}

Json MCPServer::inspect(const Json& arguments) const
{
    const MCPSession session = requireSession(arguments);
    const Capture& capture = *session.capture;
    const double width = capture.image.width();
    const double height = capture.image.height();

    const std::optional<QString> query = argString("query", arguments).transform([](const std::string& text) { return QString::fromStdString(text); });
    const std::optional<QString> role = argString("role", arguments).transform([](const std::string& text) { return QString::fromStdString(text); });
    const std::int64_t limit = std::clamp<std::int64_t>(argInt("limit", arguments).value_or(defaultLimit), 1, largestLimit);
    std::optional<Rect> region;
    if (const auto numbers = argNumberArray("region", arguments); numbers && numbers->size() == 4 && width > 0 && height > 0)
        region = Rect((*numbers)[0] / width, (*numbers)[1] / height, (*numbers)[2] / width, (*numbers)[3] / height);

    Json rows = Json::array();
    std::int64_t passing = 0;
    for (const UIElementSnapshot& element : capture.elements) {
        if (!(element.frame.size.width * width >= smallestSide && element.frame.size.height * height >= smallestSide))
            continue;
        if (query && !containsText(element.title, *query) && !containsText(element.elementDescription, *query)
            && !containsText(element.value, *query) && !containsText(element.identifier, *query))
            continue;
        if (role && !element.roleName().contains(*role, Qt::CaseInsensitive) && !element.role.contains(*role, Qt::CaseInsensitive))
            continue;
        if (region && !region->intersects(element.frame))
            continue;
        if (passing++ < limit)
            rows.push_back(elementJSON(element, width, height));
    }
    Json sensitive = Json::array();
    for (const SensitiveRegion& found : capture.sensitive)
        sensitive.push_back(sensitiveJSON(found, width, height));

    Json result {
        { "shot_id", session.id },
        { "width", capture.image.width() },
        { "height", capture.image.height() },
        { "total_elements", capture.elements.size() },
        { "returned", rows.size() },
        { "elements", std::move(rows) },
        { "sensitive", std::move(sensitive) },
    };
    if (passing > limit)
        result["more"] = "Narrow with query, role or region to see the rest.";
    if (capture.elementsNote)
        result["note"] = capture.elementsNote->toStdString();
    if (capture.windowFrame)
        result["front_window_rect"] = pixelRect(*capture.windowFrame, width, height);
    return Json { { "content", Json::array({ textContent(result) }) } };
}

}
