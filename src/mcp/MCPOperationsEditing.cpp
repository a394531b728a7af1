/*
 * Shifts one mark, together with the marks attached to it, by an offset given in pixels or
 * fractions.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"

namespace pixoranda {

MCPOperations::Outcome MCPOperations::moveMark(const Json& operation, EditState& state) const
{
    // This is a copy, so its id and kind stay fixed while the loop rewrites the list.
    const Annotation found = findMark(operation, state);
    const auto dx = argDouble("dx", operation);
    const auto dy = argDouble("dy", operation);
    if (!dx || !dy)
        throw MCPOperationError("move needs \"dx\" and \"dy\".");
    // Two numbers fit the alternating x and y order of parseUnits: on a 2000 pixel wide shot, a dx
    // of 100 becomes 0.05.
    const std::vector<double> offset
        = parseUnits({ checkedNumber(*dx, "dx"), checkedNumber(*dy, "dy") }, operation, found.isOnCanvas());
    const double x = checkedNumber(offset[0], "dx");
    const double y = checkedNumber(offset[1], "dy");
    for (Annotation& mark : state.annotations) {
        if (mark.id != found.id && mark.attachedTo != found.id)
            continue;
        const std::optional<Rect> spot = mark.source;
        mark = mark.offsetBy(x, y);
        // A callout lens gets its old source back after the shift, so it keeps enlarging the same
        // spot; an in-place magnifier keeps the shifted one.
        if (mark.id == found.id && mark.kind == AnnotationKind::magnifier && !mark.isInPlaceMagnifier())
            mark.source = spot;
    }
    return { found.id, std::nullopt };
}

}
