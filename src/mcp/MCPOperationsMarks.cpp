/*
 * Builds the marks that need little more than a place: areas, pop-outs, arrows and numbered steps.
 * Each add method has its target resolved to fractions of the chosen layer, adjusts it in points
 * using the layer's size, and creates the mark through newMark. Colour and style are applied next,
 * and appended puts the finished mark at the end of the state's annotations. Requests that can't
 * be drawn throw before anything is appended, so the list of marks stays as it was.
 */
#include "mcp/MCPOperationError.h"
#include "mcp/Sentence.h"
#include "mcp/MCPOperations.h"
#include "mcp/ToolArguments.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// These lengths are in points and get divided by the layer's width or height before use. This one
// is the space left between an arrow's end and the edge of the area it points to.
constexpr double arrowEndGap = 6;
constexpr double shortestArrow = 6;
constexpr double stepInset = 17;
constexpr double popOutPointWidth = 120;
constexpr double popOutPointHeight = 60;

// Anything not listed falls through to redact, so the caller must pass only names of area marks.
AnnotationKind areaKind(std::string_view name)
{
    if (name == "highlight")
        return AnnotationKind::highlight;
    if (name == "box" || name == "rectangle")
        return AnnotationKind::box;
    if (name == "circle")
        return AnnotationKind::circle;
    if (name == "spotlight")
        return AnnotationKind::spotlight;
    return AnnotationKind::redact; // "blur", "hide", "redact"
}

// A new mark with the defaults every created mark starts from.
Annotation newMark(AnnotationKind kind, const Rect& frame, bool background)
{
    Annotation mark = Annotation::make(kind, frame, AnnotationColor::blue);
    if (background)
        mark.onCanvas = true;
    return mark;
}

// The id is copied before the mark is moved into the list, since the returned Outcome needs it
// afterwards.
MCPOperations::Outcome appended(Annotation mark, EditState& state)
{
    const QUuid id = mark.id;
    state.annotations.push_back(std::move(mark));
    return { id, std::nullopt };
}

}

// Serves every mark that covers an area. A point target resolves to an empty rect and is refused
// here, unlike in addPopOut, which gives it a default size.
MCPOperations::Outcome MCPOperations::addAreaMark(std::string_view name, const Json& operation, EditState& state) const
{
    const AnnotationKind kind = areaKind(name);
    const bool background = parseLayer(operation);
    const Rect area = resolveTarget(targetObject(operation, "target"), operation, background, "target");
    if (!(area.size.width > 0 && area.size.height > 0))
        throw MCPOperationError(sentence({ name, " needs an area: an element or a rect." }));
    Annotation mark = newMark(kind, area, background);
    applyColor(mark, operation);
    // Only the outlined kinds get a stroke weight, and only the box takes a rotation.
    if (kind == AnnotationKind::box || kind == AnnotationKind::circle)
        mark.weight = parseWeight(operation).value_or(StrokeWeight::medium);
    if (kind == AnnotationKind::box)
        if (const auto rotation = argDouble("rotation", operation))
            mark.rotation = normalizedRotation(*rotation);
    return appended(std::move(mark), state);
}

MCPOperations::Outcome MCPOperations::addPopOut(const Json& operation, EditState& state) const
{
    const bool background = parseLayer(operation);
    const Rect area = resolveTarget(targetObject(operation, "target"), operation, background, "target");
    Rect frame = area;
    // A point becomes an area of 120×60 points around it, which on a 1200×600 layer is 0.1 by 0.1.
    // The quotients go through checkedNumber because a layer without size would make them
    // infinite.
    if (area.size.width == 0 || area.size.height == 0) {
        const Size space = layerSize(background, state);
        const Point centre = area.center();
        const double width = checkedNumber(popOutPointWidth / space.width, "target");
        const double height = checkedNumber(popOutPointHeight / space.height, "target");
        frame = Rect(centre.x - width / 2, centre.y - height / 2, width, height);
    }
    Annotation mark = newMark(AnnotationKind::popOut, frame, background);
    applyColor(mark, operation);
    mark.popOut = parsePopOutStyle(operation, PopOutStyle {});
    return appended(std::move(mark), state);
}

// Finds where the line from the rect's centre to "toward" leaves the rect, plus a gap of 6 points.
// The work is done in points, as fractions of width and height can't be compared with each other.
Point MCPOperations::arrowEndpoints(const Rect& rect, Point toward, Size space)
{
    const Point c = rect.center();
    const double tx = (toward.x - c.x) * space.width;
    const double ty = (toward.y - c.y) * space.height;
    // When both centres practically coincide there is no direction to follow, so the centre itself
    // is returned.
    if (std::fabs(tx) <= 0.001 && std::fabs(ty) <= 0.001)
        return c;
    // For a rect of 100×40 points and a goal 200 points to the right, sx is (50 + 6) / 200 = 0.28
    // and sy is huge. The smaller one wins, and the end lies 56 points from the centre.
    const double sx = (rect.size.width * space.width / 2 + arrowEndGap) / std::max(0.001, std::fabs(tx));
    const double sy = (rect.size.height * space.height / 2 + arrowEndGap) / std::max(0.001, std::fabs(ty));
    // The cap of 1 keeps the end from passing "toward" when that point is closer than the edge.
    const double s = std::min({ sx, sy, 1.0 });
    return c + (toward - c) * s;
}

// Resolves both targets, pulls the ends back to the edges of areas, and adds the bend last because
// it depends on the final ends.
MCPOperations::Outcome MCPOperations::addArrow(const Json& operation, EditState& state) const
{
    const bool background = parseLayer(operation);
    const Size space = layerSize(background, state);
    const Rect from = resolveTarget(targetObject(operation, "from"), operation, background, "from");
    const Rect to = resolveTarget(targetObject(operation, "to"), operation, background, "to");
    // The end first, so that the start can aim at where the arrow really ends.
    Point end = to.size.width > 0 ? arrowEndpoints(to, from.center(), space) : to.center();
    Point start = from.size.width > 0 ? arrowEndpoints(from, end, space) : from.center();
    // The ends are held inside the layer before the length is measured, so an arrow squeezed
    // against an edge can still be refused as too short.
    const auto clampUnit = [](Point p) { return Point { std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0) }; };
    start = clampUnit(start);
    end = clampUnit(end);
    const double dx = (end.x - start.x) * space.width;
    const double dy = (end.y - start.y) * space.height;
    if (!(std::hypot(dx, dy) > shortestArrow))
        throw MCPOperationError("arrow: from and to are too close together.");

    const std::vector<Point> points { start, end };
    Annotation mark = newMark(AnnotationKind::arrow, pointsBoundingRect(points), background);
    mark.points = points;
    applyColor(mark, operation);
    mark.weight = parseWeight(operation).value_or(StrokeWeight::medium);
    const Json* curved = argAny("curved", operation);
    if (curved && curved->is_boolean() && curved->get<bool>()) {
        // Curving is expected to add a third point, and the bend below is applied only if it did.
        mark = mark.withArrowCurve(true, space.width, space.height);
        const auto bend = argDouble("bend", operation);
        if (bend && mark.points && mark.points->size() == 3) {
            // Limits the bend to -1 to 1 and halves it, which the factor 2 * b undoes. The third
            // point then lies at a right angle to the middle of the line, by bend times its
            // length: 200 points at 0.5 gives 100.
            const double b = *bend <= -1 ? -0.5 : std::min(*bend, 1.0) * 0.5;
            const Point middle = (start + end) * 0.5;
            (*mark.points)[2] = middle + Point { -dy / space.width, dx / space.height } * (2 * b);
            // A curve reaches outside the box of its end points, so the frame is taken again from
            // the drawn path.
            mark.frame = pointsBoundingRect(mark.arrowPath());
        }
    }
    return appended(std::move(mark), state);
}

// Places a badge by a single position: the top left corner of an area, or the point itself.
MCPOperations::Outcome MCPOperations::addStep(const Json& operation, EditState& state) const
{
    const bool background = parseLayer(operation);
    const std::string_view field = argObject("at", operation) ? "at" : "target";
    const Rect area = resolveTarget(targetObject(operation, field), operation, background, "at");
    const Point p = area.size.width > 0 ? area.origin : area.center();
    const Size space = layerSize(background, state);
    // The lower bound first: on a layer narrower than two insets the badge ends at the far one.
    const double x = std::min(1 - stepInset / space.width, std::max(p.x, stepInset / space.width));
    // On a layer 500 points high the inset is 17 / 500 = 0.034, so y stays between 0.034 and
    // 0.966. At 30 points high the bounds cross, and the upper one, 0.433, wins.
    const double y = std::min(1 - stepInset / space.height, std::max(p.y, stepInset / space.height));
    // The frame has no size; its origin alone says where the badge goes.
    Annotation mark = newMark(AnnotationKind::step,
        Rect(checkedNumber(x, "at"), checkedNumber(y, "at"), 0, 0), background);
    applyColor(mark, operation);
    return appended(std::move(mark), state);
}

}
