// Marks drawn by dragging, and where a magnifier's lens goes relative to the spot it enlarges.
#include "editor/EditorModel.h"
#include "model/CentredRects.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// A fraction of the space, so the limit scales with it: across a space 1000 points wide a drag has
// to exceed 3 points.
constexpr double minimumDraftSide = 0.003; // unit width and height
// Sides computed from two positions carry rounding: a drag of exactly the minimum stays too small.
constexpr double roundingSlack = 1e-12;
// Compared in points with the longer side of a stroke's bounds, unlike the fractional limit for
// frames.
constexpr double minimumStrokePoints = 6;
constexpr double lensClearance = 12;
// About one unit long, so multiplying it by a distance gives an offset in points. Positions grow
// downwards, hence the negative y for up.
constexpr Point lensDirection { 0.766, -0.643 }; // 40 degrees up and to the right

bool positive(Size size) { return size.width > 0 && size.height > 0; }


}

void EditorModel::setDraftRect(std::optional<Rect> rect)
{
    m_draftRect = rect;
    m_live->bumpTick();
}

void EditorModel::setDraftPoints(std::vector<Point> points)
{
    m_draftPoints = std::move(points);
    m_live->bumpTick();
}

// Turns the dragged frame into a mark, or drops it when no dragging tool is picked or the drag is
// too small. Each path ends by clearing the draft.
void EditorModel::finishRectDraft()
{
    const std::optional<Rect> draft = m_draftRect;
    if (m_tool && drawsByDragging(*m_tool) && draft) {
        // Standardised first, since a drag up or to the left gives negative sides, then clipped to
        // the space: a drag from x 0.9 to 1.2 keeps a width of 0.1.
        const Rect r = draft->standardized().intersected(Rect(0, 0, 1, 1));
        // Both sides must pass, so a long but flat drag makes no mark.
        if (!r.isNull() && !r.isEmpty() && r.width() > minimumDraftSide + roundingSlack
            && r.height() > minimumDraftSide + roundingSlack) {
            // Switched before the size is read and the mark added, and only for a drag that
            // counts: one that is too small leaves the active space alone.
            m_activeSpace = m_draftSpace;
            const Size size = spaceSize(m_activeSpace);
            if (*m_tool != AnnotationKind::magnifier) {
                addToolMark(std::nullopt, r);
            } else {
                const bool glass = m_loupeDefaults.look == LoupeStyle::Look::glass;
                Rect square = r;
                if (positive(size)) {
                    // Width and height are fractions of different lengths, so they are compared in
                    // points. A drag of 100 by 40 points gives a square of 100; a glass lens is
                    // also held between 60 and 400.
                    double side = std::max(r.width() * size.width, r.height() * size.height);
                    if (glass)
                        side = side <= 60 ? 60 : std::min(side, 400.0);
                    square = squareAround(r.center(), side, size);
                }
                if (glass)
                    addLensMagnifier(square);
                else
                    addSourceMagnifier(square);
            }
        }
    }
    m_draftRect.reset();
    m_live->bumpTick();
    refreshHoveredElement(true);
}

// Arrow and pencil strokes end here; with another tool the points are just cleared.
void EditorModel::finishPointsDraft(std::vector<Point> points)
{
    if (m_tool == AnnotationKind::arrow || m_tool == AnnotationKind::pencil) {
        m_activeSpace = m_draftSpace;
        const Size size = spaceSize(m_activeSpace);
        for (Point& p : points)
            p = { std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0) };
        const Rect b = pointsBoundingRect(points);
        // The longer side alone decides, so a perfectly level line with no height still counts. A
        // stroke of exactly 6 points is dropped.
        if (!points.empty() && std::max(b.width() * size.width, b.height() * size.height) > minimumStrokePoints) {
            Annotation mark = newMark(*m_tool, b);
            mark.colorHex = m_customColorHex;
            mark.weight = m_weight;
            if (*m_tool == AnnotationKind::arrow) {
                // An arrow keeps just the ends of the path, tail first and head second, the order
                // in which the handles address them. A pencil stroke keeps the whole path.
                mark.points = std::vector<Point> { points.front(), points.back() };
                if (m_curvedArrows)
                    mark = mark.withArrowCurve(true, size.width, size.height);
            } else {
                mark.points = points;
            }
            std::vector<Annotation> marks = m_annotations;
            marks.push_back(mark);
            commitAnnotations(std::move(marks));
            // Selected after the commit, so that the id belongs to a mark already among the
            // annotations.
            setSelectedID(mark.id);
        }
    }
    m_draftPoints.clear();
    m_live->bumpTick();
}

// Places a round lens beside its source, working in points and returning fractions. A source 100
// points wide has half = 50, so the diameter is 300, r is 150 and the distance is max(240, 224) =
// 240.
Rect EditorModel::defaultLensRect(const Rect& source, Size space)
{
    if (!positive(space))
        return source;
    const double half = source.width() * space.width * 0.5;
    const double diameter = std::clamp(6 * half, 150.0, 300.0);
    const double r = diameter / 2;
    // The second term takes over for wide sources and leaves 24 points between the edges: with
    // half = 150 and r = 150 it gives 324 instead of 240.
    const double distance = std::max(1.6 * r, half + r + 24);
    const Point c { source.midX() * space.width, source.midY() * space.height };
    Point direction = lensDirection;
    const Point candidate = c + direction * distance;
    // Each axis flips on its own, judged from the first candidate: too near the right edge the
    // lens goes left, too near the top it goes below.
    if (candidate.x + r > space.width - 4)
        direction.x = -direction.x;
    if (candidate.y - r < 4)
        direction.y = -direction.y;
    Point centre = c + direction * distance;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. In a space too small for the lens, the centre stays at r + 4.
    centre.x = std::clamp(centre.x, r + 4, std::max(r + 4, space.width - r - 4));
    centre.y = std::clamp(centre.y, r + 4, std::max(r + 4, space.height - r - 4));
    return { (centre.x - r) / space.width, (centre.y - r) / space.height, diameter / space.width,
        diameter / space.height };
}

// Pushes a lens away from its source along the line between their centres, keeping its size.
// Widths alone set the distance: a source of 40 points and a lens of 200 need 20 + 100 + 12 = 132
// between centres.
Rect EditorModel::separateLens(const Rect& lens, const std::optional<Rect>& source, Size space)
{
    if (!source || !positive(space))
        return lens;
    const Point sc { source->midX() * space.width, source->midY() * space.height };
    const Point lc { lens.midX() * space.width, lens.midY() * space.height };
    const double minimum = (source->width() + lens.width()) * space.width * 0.5 + lensClearance;
    const Point v = lc - sc;
    const double d = std::hypot(v.x, v.y);
    if (d >= minimum)
        return lens;
    // Centres that nearly coincide give no usable direction, and dividing by their distance could
    // blow up, so the default direction is used.
    const Point direction = d > 0.5 ? v * (1 / d) : lensDirection;
    const Point centre = sc + direction * minimum;
    return lens.offsetBy((centre.x - lc.x) / space.width, (centre.y - lc.y) / space.height);
}

// Gives the mark a new style and moves its parts only when that changes whether it magnifies in
// place.
Annotation EditorModel::applyLoupeStyle(const Annotation& mark, const LoupeStyle& style, Size space)
{
    Annotation out = mark;
    out.loupe = style;
    // A mark without a source gets the middle half of its frame: 200 points wide yields 100.
    if (!out.source)
        out.source = mark.frame.insetBy(mark.frame.width() / 4, mark.frame.height() / 4);
    const bool inPlace = out.isInPlaceMagnifier();
    if (mark.isInPlaceMagnifier() == inPlace)
        return out;
    if (!inPlace) {
        out.frame = separateLens(out.frame, out.source, space);
        return out;
    }
    const Point centre = out.source->center();
    out.frame = centredOn(out.frame, centre);
    // A lens over its spot that enlarges it between 1.2 and 4.5 times stays as it is; otherwise
    // the spot becomes half the lens, shown about twice enlarged.
    if (out.source->width() > 0) {
        const double zoom = out.frame.width() / out.source->width();
        if (zoom >= 1.2 && zoom <= 4.5)
            return out;
    }
    if (out.kind != AnnotationKind::magnifier || !(space.width > 0))
        return out;
    // A lens of 300 points gets a source of 150, twice enlarged; one of 500 hits the limit of 200
    // and shows 2.5 times.
    const double half = out.frame.width() * space.width * 0.5;
    out.source = squareAround(centre, half <= 16 ? 16 : std::min(half, 200.0), space);
    return out;
}

// Changes the zoom by resizing the source while the lens keeps its size. The factor and the space
// must be positive, which setMagnification() checks first. The limits can override the factor: a
// lens of 300 at 1.2 asks for 250, gets 200 and shows 1.5 times.
Annotation EditorModel::magnified(const Annotation& mark, double factor, Size space)
{
    const Rect frame = mark.frame.standardized();
    const Rect current = mark.source ? mark.source->standardized()
                                     : frame.insetBy(frame.width() / 4, frame.height() / 4);
    const double side = std::clamp(frame.width() * space.width / factor, 16.0, 200.0);
    Annotation changed = mark;
    changed.source = squareAround(current.center(), side, space);
    if (changed.isInPlaceMagnifier())
        changed.frame = centredOn(frame, changed.source->center());
    else
        changed.frame = separateLens(frame, changed.source, space);
    return changed;
}

void EditorModel::setMagnification(double factor)
{
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected || selected->kind != AnnotationKind::magnifier)
        return;
    // A value within 0.001 of the current one counts as the same, so repeating it commits nothing.
    if (std::fabs(selected->magnification() - factor) <= 0.001)
        return;
    const Size size = spaceSize(selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    // No factor or space to measure by: nothing would change, so nothing is recorded.
    if (!(factor > 0) || !(size.width > 0))
        return;
    const Annotation changed = magnified(*selected, factor, size);
    std::vector<Annotation> marks = m_annotations;
    for (Annotation& mark : marks)
        if (mark.id == changed.id)
            mark = changed;
    commitAnnotations(std::move(marks));
}

// The room in points from x, a fraction of the whole space, to the right edge less 10. Without a
// given space, the open draft's space is used, or the shot when there is no draft.
double EditorModel::maxTextWidth(std::optional<MarkSpace> space, double x) const
{
    const MarkSpace chosen
        = space.value_or(m_textDraft && m_textDraft->onCanvas ? MarkSpace::canvas : MarkSpace::shot);
    double width = 0;
    if (chosen == MarkSpace::canvas) {
        const double w = canvasGeometry().canvas.width;
        width = w - x * w - 10;
    } else {
        const double w = m_capture.pointSize().width;
        const std::optional<Rect> cropped = crop();
        // Text on the shot ends at the crop, not at the picture's edge: 1000 points wide, cropped
        // at 0.8 and starting at 0.5, leaves 800 - 500 - 10 = 290.
        const double right = cropped ? cropped->maxX() : 1;
        width = right * w - x * w - 10;
    }
    // Close to the edge the room shrinks to nothing or below, at x = 1 to -10, so 40 points are
    // kept as the least width.
    return std::max(width, 40.0);
}

}
