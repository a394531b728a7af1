/*
 * Runs a list of JSON operations against an edit state and reports one result for each. The batch
 * loop gives an operation its own copy of the state, lets the dispatcher pick a handler by name,
 * and keeps the copy only when the handler returns; a refusal travels as MCPOperationError and
 * becomes that operation's message. When the loop is done, attached marks and step numbers are
 * brought up to date once. The remaining functions serve the handlers: they find the object that
 * names a target, then turn an element id, rect or point into a rect in fractions of the layer.
 */
#include "mcp/MCPOperations.h"

#include "editor/EditorModel.h"
#include "mcp/MCPOperationError.h"
#include "mcp/Sentence.h"
#include "mcp/ToolArguments.h"
#include "model/AttachedMarks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pixoranda {

namespace {

// This list only answers markOpNames and isMarkOp; applyOne picks the handler on its own. A new
// mark operation therefore needs a branch there, or an entry in areaMarkOperations, as well as a
// name here.
constexpr std::array<std::string_view, 16> markOperations { "highlight", "box", "rectangle", "circle", "spotlight",
    "blur", "hide", "redact", "arrow", "step", "text", "magnifier", "pencil", "image", "pop_out", "lift" };

// The marks that share addAreaMark. Each name is also in markOperations, and must be, or isMarkOp
// would deny an operation that applyOne carries out.
constexpr std::array<std::string_view, 8> areaMarkOperations { "highlight", "box", "rectangle", "circle",
    "spotlight", "blur", "hide", "redact" };

bool contains(std::span<const std::string_view> names, std::string_view name)
{
    return std::ranges::find(names, name) != names.end();
}

}

// Results show ids in upper case, while findMark lowers both sides before comparing, so an id
// copied from a result finds its mark again.
std::string markIDText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

Json MCPOperationResult::json() const
{
    Json result = { { "index", index }, { "op", op }, { "ok", ok } };
    if (markID)
        result["mark_id"] = *markID;
    if (message)
        result[ok ? "note" : "error"] = *message;
    return result;
}

// The span views a constant array with static storage, so callers may keep it.
std::span<const std::string_view> MCPOperations::markOpNames() { return markOperations; }

bool MCPOperations::isMarkOp(std::string_view name) { return contains(markOperations, name); }

std::vector<MCPOperationResult> MCPOperations::apply(std::span<const Json> operations, EditState& state) const
{
    std::vector<MCPOperationResult> results;
    results.reserve(operations.size());
    for (std::size_t index = 0; index < operations.size(); ++index) {
        const Json& operation = operations[index];
        MCPOperationResult result;
        result.index = int(index);
        // The placeholder equals none of the names applyOne compares with, so such an operation
        // goes on to applySetting like any unfamiliar name.
        result.op = argString("op", operation).value_or("?");
        // The handlers change their copy as they go; only a finished operation may reach the state.
        EditState copy = state;
        try {
            const Outcome outcome = applyOne(result.op, operation, copy);
            // This line is reached only when applyOne did not throw. The next operation copies the
            // state from here, so it sees the marks and settings of the ones that succeeded before
            // it.
            state = std::move(copy);
            result.ok = true;
            if (outcome.markID)
                result.markID = markIDText(*outcome.markID);
            result.message = outcome.note;
        } catch (const MCPOperationError& error) {
            // ok keeps its initial false, which makes json() report this text under "error"
            // instead of "note".
            result.message = error.description;
        }
        results.push_back(std::move(result));
    }
    // The canvas size may scan the picture (auto-balance), so it is measured only when a mark
    // follows a text.
    if (std::ranges::any_of(state.annotations, [](const Annotation& mark) { return mark.attachedTo.has_value(); })) {
        // Both sizes are taken after the last operation, since a background, crop or device
        // operation in the batch can change the canvas that the attached marks are laid out on.
        const Size canvas = canvasSize(*capture, state);
        const Size shot = capturePointSize(*capture);
        state.annotations = syncAttachedMarks(std::move(state.annotations), canvas.width, canvas.height, shot.width, shot.height);
    }
    // Numbering runs once over the final list, so steps added and removed within one batch are
    // counted as they ended up.
    state.annotations = EditorModel::renumberSteps(std::move(state.annotations));
    return results;
}

// Names are compared exactly, so "Box" is not "box". Handlers that concern no single mark return
// nothing, and an empty Outcome stands in for them, giving a result without "mark_id" or message.
MCPOperations::Outcome MCPOperations::applyOne(std::string_view name, const Json& operation, EditState& state) const
{
    if (contains(areaMarkOperations, name))
        return addAreaMark(name, operation, state);
    if (name == "pop_out" || name == "lift")
        return addPopOut(operation, state);
    if (name == "arrow")
        return addArrow(operation, state);
    if (name == "step")
        return addStep(operation, state);
    if (name == "text")
        return addText(operation, state);
    if (name == "magnifier")
        return addMagnifier(operation, state);
    if (name == "pencil")
        return addPencil(operation, state);
    if (name == "image")
        return addImage(operation, state);
    if (name == "update")
        return updateMark(operation, state);
    if (name == "move")
        return moveMark(operation, state);
    if (name == "remove" || name == "delete")
        return removeMark(operation, state);
    if (name == "clear") {
        clearMarks(operation, state);
        return {};
    }
    if (name == "hide_sensitive")
        return hideSensitive(state);
    if (name == "background") {
        setBackground(operation, state);
        return {};
    }
    if (name == "crop") {
        setCrop(operation, state);
        return {};
    }
    if (name == "device") {
        setDevice(operation, state);
        return {};
    }
    // Settings come last because applySetting keeps its own list of names; an empty return means
    // the name is not one of them either, and only then is the operation refused.
    if (auto outcome = applySetting(name, operation, state))
        return *outcome;
    throw MCPOperationError(sentence({ "Unknown operation \"", name, "\". See the tool description for the list." }));
}

// Lets an agent write {"op": "box", "element": 12} as well as {"op": "box", "target": {"element":
// 12}}; the nested object wins when both are there. The pointer refers into the operation, so it
// must not outlive it. A null result is what resolveTarget reports as missing.
const Json* MCPOperations::targetObject(const Json& operation, std::string_view field)
{
    if (const Json* target = argObject(field, operation))
        return target;
    for (const std::string_view key : { "element", "rect", "point" })
        if (argAny(key, operation))
            return &operation;
    return nullptr;
}

double MCPOperations::checkedNumber(double value, std::string_view field)
{
    constexpr double limit = 1'000'000;
    // The finite test is needed by itself because a NaN compares false with the limit and would
    // pass. Exactly 1,000,000 and -1,000,000 are accepted.
    if (!std::isfinite(value) || std::fabs(value) > limit)
        throw MCPOperationError(sentence({ field, ": the number is out of range." }));
    return value;
}

std::vector<double> MCPOperations::parseUnits(std::vector<double> numbers, const Json& unitsHolder, bool background) const
{
    // Background numbers are taken as fractions whatever "units" says. On the screenshot, only the
    // exact word "fraction" skips the division; another value, or none, means pixels.
    if (background || argString("units", unitsHolder) == "fraction")
        return numbers;
    const double width = capture->image.width();
    const double height = capture->image.height();
    // Even positions are divided by the width and odd ones by the height, so the list must
    // alternate x and y. On a 2000 by 1000 capture, the rect [500, 250, 1000, 500] becomes [0.25,
    // 0.25, 0.5, 0.5].
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] /= i % 2 == 0 ? width : height;
    return numbers;
}

// An element wins over a rect, and a rect over a point. An element's frame is returned as stored,
// without unit conversion. The numeric forms are limited only by checkedNumber, so a target may
// reach outside the 0 to 1 area of its layer.
Rect MCPOperations::resolveTarget(const Json* target, const Json& operation, bool background, std::string_view field) const
{
    if (!target)
        throw MCPOperationError(sentence({ field, " is missing." }));
    if (const auto id = argInt("element", *target)) {
        if (background)
            throw MCPOperationError("Elements are on the screenshot, not the background.");
        const auto& elements = capture->elements;
        // Ids are the elements' positions in the walk, so the position is tried first.
        if (*id >= 0 && std::size_t(*id) < elements.size() && elements[std::size_t(*id)].id == *id)
            return elements[std::size_t(*id)].frame;
        // The search covers lists in which an id differs from its position.
        const auto element = std::ranges::find_if(elements, [&](const UIElementSnapshot& e) { return e.id == *id; });
        if (element == elements.end())
            throw MCPOperationError(sentence({ "No element ", std::to_string(*id), " (use ids from pixoranda_inspect)." }));
        return element->frame;
    }
    // "units" inside the target overrides the operation's own, so one target can use fractions
    // while the operation's other numbers stay in pixels.
    const Json& unitsHolder = argAny("units", *target) ? *target : operation;
    // Numbers are checked as given and as converted: a huge pixel count can still be a tiny
    // fraction, and a capture without pixels turns every count into infinity.
    const auto converted = [&](std::vector<double> numbers) {
        for (const double number : numbers)
            checkedNumber(number, field);
        numbers = parseUnits(std::move(numbers), unitsHolder, background);
        for (const double number : numbers)
            checkedNumber(number, field);
        return numbers;
    };
    // An array of the wrong length is not refused here; it falls through to the point and then to
    // the final message, which shows the accepted forms.
    if (const auto rect = argNumberArray("rect", *target); rect && rect->size() == 4) {
        const std::vector<double> n = converted(*rect);
        if (!(n[2] > 0 && n[3] > 0))
            throw MCPOperationError(sentence({ field, ": width and height must be positive." }));
        return Rect(n[0], n[1], n[2], n[3]);
    }
    if (const auto point = argNumberArray("point", *target); point && point->size() == 2) {
        const std::vector<double> n = converted(*point);
        return Rect(n[0], n[1], 0, 0);
    }
    throw MCPOperationError(sentence(
        { field, ": give {\"element\": id}, {\"rect\": [x, y, w, h]} or {\"point\": [x, y]}." }));
}

// The shot's size depends on the capture alone, but the canvas's also depends on the state, so a
// background size must be asked for again after the state changes.
Size MCPOperations::layerSize(bool background, const EditState& state) const
{
    return background ? canvasSize(*capture, state) : capturePointSize(*capture);
}

}
