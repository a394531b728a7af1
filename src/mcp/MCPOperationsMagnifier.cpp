// "magnifier": a lens over a spot (glass) or beside it (classic callout).
#include "editor/EditorModel.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"
#include "model/CentredRects.h"

#include <algorithm>

namespace pixoranda {

namespace {

// Like the lens sizes below, this is a length in points, turned into layer fractions only by
// squareAround.
constexpr double pointSpot = 48; // points around a point target
constexpr double smallestLens = 60;
constexpr double largestLens = 400;
constexpr double defaultGlassLens = 160;
constexpr double defaultZoom = 2;

// 60 for a size of at most 60, else at most 400.
double lensSide(double size) { return size <= smallestLens ? smallestLens : std::min(size, largestLens); }


}

// Gives nullopt when no zoom was sent, leaving the default to the caller. The negated test also
// refuses a NaN, which fails both comparisons.
std::optional<double> MCPOperations::parseZoom(const Json& operation)
{
    const auto zoom = argDouble("zoom", operation);
    if (zoom && !(*zoom >= 1.2 && *zoom <= 8))
        throw MCPOperationError("zoom: 1.2 to 8 (glass offers 1.5, 2, 3 or 4).");
    return zoom;
}

// Turns the target into a square spot, then sets two rects: frame, where the lens is drawn, and
// source, the part it shows. Glass lays the lens over the spot, while the classic look starts from
// a lens beside it.
MCPOperations::Outcome MCPOperations::addMagnifier(const Json& operation, EditState& state) const
{
    const bool background = parseLayer(operation);
    const Size space = layerSize(background, state);
    const std::string_view field = argObject("spot", operation) ? "spot" : "target";
    Rect spot = resolveTarget(targetObject(operation, field), operation, background, "spot");
    // A width of zero marks a point target, whose origin is the point itself. "radius" is half the
    // side of the square, so 30 gives 60 points, against 48 without it.
    if (spot.size.width == 0) {
        const auto radius = argDouble("radius", operation);
        const double side = radius ? 2 * checkedNumber(*radius, "radius") : pointSpot;
        spot = squareAround(spot.origin, side, space);
    }
    const bool measurable = space.width > 0 && space.height > 0;
    // Squares the spot in points by its longer side: 100×40 points becomes 100×100 around the same
    // centre. Skipped for a layer without size.
    if (measurable)
        spot = squareAround(spot.center(), std::max(spot.width() * space.width, spot.height() * space.height), space);
    const LoupeStyle loupe = parseLoupe(operation, LoupeStyle {});

    Annotation mark = Annotation::make(AnnotationKind::magnifier, spot, AnnotationColor::sky);
    mark.loupe = loupe;
    const auto lensSize = argDouble("lens_size", operation);
    if (loupe.look == LoupeStyle::Look::glass) {
        const double zoom = parseZoom(operation).value_or(defaultZoom);
        // A spot of 48 points at zoom 2 needs only 96, so the lens takes the default 160. A spot
        // of 150 gives 300, and one of 300 stops at 400.
        const double side = lensSize ? lensSide(*lensSize)
                                     : std::max(defaultGlassLens, std::min(spot.width() * space.width * zoom, largestLens));
        mark.frame = squareAround(spot.center(), side, space);
        // The source is the lens side divided by the zoom, 160 / 2 = 80 points. The clamp can
        // alter the real enlargement: a lens of 60 at zoom 8 asks for 7.5 points but gets 16,
        // which enlarges 3.75 times.
        mark.source = squareAround(spot.center(), std::clamp(side / zoom, 16.0, 200.0), space);
        applyColor(mark, operation);
    } else {
        Rect lens = EditorModel::defaultLensRect(spot, space);
        if (lensSize)
            lens = squareAround(lens.center(), lensSide(*lensSize), space);
        // A position from the caller is taken as given; only the default position goes through
        // separateLens with the spot.
        if (argObject("lens_at", operation))
            lens = centredOn(lens, resolveTarget(targetObject(operation, "lens_at"), operation, background, "lens_at").center());
        else
            lens = EditorModel::separateLens(lens, spot, space);
        mark.frame = lens;
        mark.source = spot;
        applyColor(mark, operation);
        // The zoom replaces the whole mark, so frame, source and colour must be set before it.
        if (const auto zoom = parseZoom(operation); zoom && space.width > 0)
            mark = EditorModel::magnified(mark, *zoom, space);
        // Centring comes last, because it has to work on the frame that the size and zoom steps
        // left behind.
        if (loupe.placement == LoupeStyle::Placement::inPlace)
            mark.frame = centredOn(mark.frame, spot.center());
    }
    if (background)
        mark.onCanvas = true;
    const QUuid id = mark.id;
    state.annotations.push_back(std::move(mark));
    return { id, std::nullopt };
}

}
