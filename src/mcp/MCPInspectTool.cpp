/*
 * Answers an inspect request with the elements and sensitive regions of a captured picture, as
 * JSON text written straight into one string. The elements are filtered by size, query, role and
 * region in a single pass that writes rows up to the limit and goes on counting after it. Frames
 * are held as fractions of the picture and leave as pixels. Since the writer goes forward only,
 * the counts come after the rows they describe; keys are written in alphabetical order.
 */
#include "mcp/JsonTextWriter.h"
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
void pixelRect(JsonTextWriter& out, const Rect& unit, double width, double height)
{
    // For example, x 0.25 in a picture 1010 wide is 252.5 and is written as 252.
    const auto cut = [](double value) { return std::int64_t(std::trunc(value)); };
    out.beginArray();
    out.value(cut(unit.origin.x * width));
    out.value(cut(unit.origin.y * height));
    out.value(cut(unit.size.width * width));
    out.value(cut(unit.size.height * height));
    out.endArray();
}

// One element row, written in place: hundreds of them make up a reply, and building each as a
// value tree first cost more than the rest of the tool.
void elementJSON(JsonTextWriter& out, const UIElementSnapshot& element, double width, double height)
{
    static const Json confidence = 1.0;
    std::optional<QString> label;
    // A title wins over a description even when it is empty.
    if (element.title)
        label = firstCharacters(*element.title, labelLimit);
    else if (element.elementDescription)
        label = firstCharacters(*element.elementDescription, labelLimit);

    out.beginObject();
    out.member("confidence", confidence);
    // Written only when false, so a row without this member means an enabled element.
    if (!element.isEnabled)
        out.member("enabled", false);
    out.member("id", element.id);
    if (label)
        out.member("label", label->toUtf8());
    if (element.parent)
        out.member("parent", *element.parent);
    out.key("rect");
    pixelRect(out, element.frame, width, height);
    out.member("role", element.role.toUtf8());
    out.member("source", "accessibility");
    // Skips a value that would repeat the label. The comparison uses the shortened label, so a
    // value equal to a title of over 160 characters is still written, cut to 200.
    if (element.value && element.value != label)
        out.member("text", firstCharacters(*element.value, textLimit).toUtf8());
    out.member("type", element.roleName().toUtf8());
    out.endObject();
}

void sensitiveJSON(JsonTextWriter& out, const SensitiveRegion& region, double width, double height)
{
    out.beginObject();
    out.member("kind", rawValue(region.kind));
    out.key("rect");
    pixelRect(out, region.frame, width, height);
    out.endObject();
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
    // The region arrives in pixels and is turned into fractions to match the frames: [100, 50,
    // 200, 100] on a 1000 × 500 picture becomes 0.1, 0.1, 0.2, 0.2. An array without exactly four
    // numbers is ignored, leaving the search unrestricted. The size checks prevent a division by
    // zero.
    if (const auto numbers = argNumberArray("region", arguments); numbers && numbers->size() == 4 && width > 0 && height > 0)
        region = Rect((*numbers)[0] / width, (*numbers)[1] / height, (*numbers)[2] / width, (*numbers)[3] / height);

    std::string text;
    JsonTextWriter out(text);
    out.beginObject();
    out.key("elements");
    out.beginArray();
    std::int64_t passing = 0;
    for (const UIElementSnapshot& element : capture.elements) {
        // Drops elements under 4 pixels on either side. Written as a negated test so that a NaN
        // size, which fails every comparison, is dropped too.
        if (!(element.frame.size.width * width >= smallestSide && element.frame.size.height * height >= smallestSide))
            continue;
        if (query && !containsText(element.title, *query) && !containsText(element.elementDescription, *query)
            && !containsText(element.value, *query) && !containsText(element.identifier, *query))
            continue;
        if (role && !element.roleName().contains(*role, Qt::CaseInsensitive) && !element.role.contains(*role, Qt::CaseInsensitive))
            continue;
        if (region && !region->intersects(element.frame))
            continue;
        // The count rises for every match, also past the limit. With 100 matches and a limit of
        // 80, 80 rows are written, "more" appears and "returned" is 80.
        if (passing++ < limit)
            elementJSON(out, element, width, height);
    }
    out.endArray();
    if (capture.windowFrame) {
        out.key("front_window_rect");
        pixelRect(out, *capture.windowFrame, width, height);
    }
    out.member("height", capture.image.height());
    if (passing > limit)
        out.member("more", "Narrow with query, role or region to see the rest.");
    if (capture.elementsNote)
        out.member("note", capture.elementsNote->toUtf8());
    out.member("returned", std::min(passing, limit));
    out.key("sensitive");
    out.beginArray();
    // These are listed in full; neither the filters nor the limit apply to them.
    for (const SensitiveRegion& found : capture.sensitive)
        sensitiveJSON(out, found, width, height);
    out.endArray();
    out.member("shot_id", session.id);
    // Counts the capture's elements before any filtering, so it can exceed the number of matches.
    out.member("total_elements", capture.elements.size());
    out.member("width", capture.image.width());
    out.endObject();
    return Json { { "content", Json::array({ writtenTextContent(std::move(text)) }) } };
}

}
