/*
 * Turns a batch and its results into the readable part of the answer: whether a picture is sent,
 * one line per operation, and the list of marks. An explicit preview argument decides first;
 * otherwise a failure, a listed operation or update key, or a mark not placed on detected elements
 * asks for a small picture. Step lines combine the operation's display name, its target, one
 * detail and its outcome. Nothing here changes the edit state.
 */
#include "mcp/MCPApplyResults.h"

#include "mcp/MCPServer.h"
#include "mcp/MCPToolHelpers.h"
#include "mcp/ToolArguments.h"

#include <algorithm>
#include <array>

namespace pixoranda {

namespace {

// The array size must equal the number of names: spare entries would be empty strings, and an
// operation without an op, looked up as an empty string, would match them.
constexpr std::array<std::string_view, 21> triggerOps { "text", "pencil", "image", "magnifier", "pop_out", "lift",
    "blur", "hide", "redact", "hide_sensitive", "spotlight", "background", "padding", "shadow", "window_frame",
    "fit_to_window", "auto_balance", "crop", "device", "mockup_3d", "position" };

constexpr std::array<std::string_view, 22> triggerUpdateKeys { "text", "font", "font_weight", "size", "bold", "italic",
    "rotation", "max_width", "position", "anchor", "curved", "bend", "highlight", "corner_radius", "shadow", "border",
    "scale", "dim_rest", "look", "shape", "placement", "zoom" };

constexpr std::array<std::string_view, 5> targetFields { "target", "from", "to", "at", "spot" };

constexpr int nameLimit = 50;
constexpr int textLimit = 60;

std::string lowered(std::string text)
{
    // Taking unsigned char matters: tolower is undefined for the negative char values that
    // non-ASCII bytes can have.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string quoted(const std::string& text, int limit)
{
    return (QStringLiteral("“") + firstCharacters(QString::fromStdString(text), limit) + QStringLiteral("”")).toStdString();
}

// The target a step line describes: the first target field there is, else the target fields
// written on the operation itself.
std::optional<Json> lineTarget(const Json& operation)
{
    // Neither from nor to is looked at here; stepLine handles an arrow's to itself.
    for (const std::string_view field : { "target", "at", "spot" })
        if (const Json* target = argAny(field, operation))
            return *target;
    // Wrapped under its key, a bare value has the same form as a target object: an element of 3
    // becomes {"element": 3}.
    for (const std::string_view key : { "element", "rect", "point" })
        if (const Json* value = argAny(key, operation))
            return Json { { std::string(key), *value } };
    return std::nullopt;
}

}

std::string_view previewModeName(PreviewMode mode)
{
    switch (mode) {
    case PreviewMode::none:
        return "none";
    case PreviewMode::small:
        return "small";
    case PreviewMode::full:
        return "full";
    }
    return "none";
}

int previewModeSide(PreviewMode mode)
{
    switch (mode) {
    case PreviewMode::none:
        return 0;
    case PreviewMode::small:
        return 800;
    case PreviewMode::full:
        return 1568;
    }
    return 0;
}

// The names live in a constant with static storage, so the span stays valid for the whole run.
std::span<const std::string_view> MCPServer::previewTriggerOps() { return triggerOps; }

std::span<const std::string_view> MCPServer::previewTriggerUpdateKeys() { return triggerUpdateKeys; }

bool previewTurnedOff(const Json* argument)
{
    if (!argument)
        return false;
    // An argument of true does not mean off; it leaves the choice to the automatic rules.
    if (argument->is_boolean())
        return !argument->get<bool>();
    if (!argument->is_string())
        return false;
    const std::string text = lowered(argument->get<std::string>());
    return text == "none" || text == "off" || text == "false";
}

bool placesOnElements(const Json& operation)
{
    // Coordinates on the operation itself rule it out, even if an element is named too.
    for (const std::string_view key : { "rect", "point", "points" })
        if (argAny(key, operation))
            return false;
    bool anyTarget = argAny("element", operation) != nullptr;
    // Each field that is present must name an element and nothing else: an arrow with from on an
    // element but to on a rect does not qualify, while absent fields are passed over.
    for (const std::string_view field : targetFields) {
        const Json* target = argAny(field, operation);
        if (!target)
            continue;
        anyTarget = true;
        if (!target->is_object() || !argAny("element", *target) || argAny("rect", *target) || argAny("point", *target))
            return false;
    }
    return anyTarget;
}

PreviewMode previewMode(const Json* argument, std::span<const Json> operations, std::span<const MCPOperationResult> results)
{
    if (previewTurnedOff(argument))
        return PreviewMode::none;
    // Any other text, or true, falls through to the automatic choice.
    if (argument && argument->is_string()) {
        const std::string text = lowered(argument->get<std::string>());
        if (text == "small")
            return PreviewMode::small;
        if (text == "full" || text == "large")
            return PreviewMode::full;
    }
    if (std::ranges::any_of(results, [](const MCPOperationResult& result) { return !result.ok; }))
        return PreviewMode::small;
    for (const Json& operation : operations) {
        const std::string name = argString("op", operation).value_or("");
        if (std::ranges::find(triggerOps, name) != triggerOps.end() || name == "move")
            return PreviewMode::small;
        // An update counts only by its keys: changing size asks for a picture, changing color
        // alone does not.
        if (name == "update" && operation.is_object()
            && std::ranges::any_of(operation.items(), [](const auto& item) {
                return std::ranges::find(triggerUpdateKeys, item.key()) != triggerUpdateKeys.end();
            }))
            return PreviewMode::small;
        if (MCPOperations::isMarkOp(name) && !placesOnElements(operation))
            return PreviewMode::small;
    }
    return PreviewMode::none;
}

std::string stepLine(std::size_t index, const Json& operation, const Capture& capture, std::span<const MCPOperationResult> results)
{
    const std::string name = argString("op", operation).value_or("?");
    std::string line(MCPServer::operationDisplayNames(name).value_or(name));
    if (name == "text")
        if (const auto text = argString("text", operation))
            line.append(" ").append(quoted(*text, textLimit));

    const bool at = name == "text" || name == "step";
    const auto given = argString("name", operation);
    std::optional<std::string> toDescription;
    // A given name wins over the target: a step named Save reads at “Save”, an arrow to “Save”, a
    // box on “Save”.
    if (given && !given->empty()) {
        line += (at ? " at " : name == "arrow" ? " to " : " on ") + quoted(*given, nameLimit);
    } else if (name == "arrow" && (toDescription = describeTarget(argAny("to", operation), capture))) {
        line += " to " + *toDescription;
    } else if (const std::optional<Json> target = lineTarget(operation)) {
        // Also reached by an arrow whose to has no description; if this target has none either,
        // the line goes without a place.
        if (const auto description = describeTarget(&*target, capture))
            line += (at ? " at " : " on ") + *description;
    }

    // Only the first of preset, value and color is shown: a background with color #fff ends in ":
    // #fff", another operation in " (#fff)".
    if (const auto preset = argString("preset", operation))
        line += ": " + *preset;
    else if (const auto value = argString("value", operation))
        line += ": " + *value;
    else if (const auto color = argString("color", operation))
        line += name == "background" ? ": " + *color : " (" + *color + ")";

    if (index >= results.size())
        return "✓ " + line;
    const MCPOperationResult& result = results[index];
    if (!result.ok)
        return "✗ " + line + ": " + result.message.value_or("failed");
    if (result.message)
        line += " (" + *result.message + ")";
    return "✓ " + line;
}

std::vector<std::string> stepLines(std::span<const Json> operations, std::span<const MCPOperationResult> results, const Capture& capture)
{
    std::vector<std::string> lines;
    lines.reserve(operations.size());
    for (std::size_t i = 0; i < operations.size(); ++i)
        lines.push_back(stepLine(i, operations[i], capture, results));
    return lines;
}

Json markList(const EditState& state)
{
    Json marks = Json::array();
    for (const Annotation& mark : state.annotations)
        if (!mark.attachedTo)
            marks.push_back(markJSON(mark));
    return marks;
}

}
