// "pencil": a free-hand line through the given points.
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"

#include <algorithm>

namespace pixoranda {

namespace {

// Stroking grows with the points on every render: 10,000 take most of a second on a 5K picture.
constexpr std::size_t mostPoints = 5'000;

}

// Checks the list as a whole first, then reads it pair by pair into fractions of the layer, and
// appends one mark for the entire line.
MCPOperations::Outcome MCPOperations::addPencil(const Json& operation, EditState& state) const
{
    const bool background = parseLayer(operation);
    const Json* list = argAny("points", operation);
    if (!list || !list->is_array() || list->size() < 2
        || !std::ranges::all_of(*list, [](const Json& entry) { return entry.is_array(); }))
        throw MCPOperationError("pencil needs \"points\": [[x, y], \u2026].");
    // Refused before any point is converted. The number is repeated in the message, so keep it
    // equal to mostPoints.
    if (list->size() > mostPoints)
        throw MCPOperationError("pencil: at most 5000 points.");
    std::vector<Point> points;
    points.reserve(list->size());
    for (const Json& entry : *list) {
        std::vector<double> numbers;
        for (const Json& value : entry)
            if (value.is_number())
                numbers.push_back(value.get<double>());
        // Values that are not numbers were left out above, so [10, "a", 20] still counts as a
        // pair, while [10] or [1, 2, 3] is skipped.
        if (numbers.size() != 2)
            continue;
        numbers = parseUnits(std::move(numbers), operation, background);
        // Points beyond the layer are moved to its edge rather than dropped.
        points.push_back({ std::clamp(numbers[0], 0.0, 1.0), std::clamp(numbers[1], 0.0, 1.0) });
    }
    // Counted again, since skipped entries may leave fewer than the two points a line needs.
    if (points.size() < 2)
        throw MCPOperationError("pencil: points must be [x, y] pairs.");

    // The frame is computed from the points here, before they are moved into the mark below.
    Annotation mark = Annotation::make(AnnotationKind::pencil, pointsBoundingRect(points), AnnotationColor::blue);
    applyColor(mark, operation);
    mark.weight = parseWeight(operation).value_or(StrokeWeight::medium);
    mark.points = std::move(points);
    if (background)
        mark.onCanvas = true;
    const QUuid id = mark.id;
    state.annotations.push_back(std::move(mark));
    return { id, std::nullopt };
}

}
