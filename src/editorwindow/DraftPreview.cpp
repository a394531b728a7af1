/*
 * Builds the paths for marks still being dragged out, without painting them or keeping any state.
 * Rectangular tools go through shapePath, which works directly in view points. Arrow and pencil
 * drafts go through linePath, which first maps unit points into the view by the draft's reference
 * rectangle and then picks a curve, a straight line or a smoothed stroke.
 */
#include "editorwindow/DraftPreview.h"

#include "editorwindow/CanvasPlacement.h"
#include "render/MarkPainter.h"

#include <algorithm>
#include <cmath>

namespace pixoranda::DraftPreview {

namespace {

constexpr double cos30 = 0.8660254037844387;
constexpr double sin30 = 0.49999999999999994;

double length(Point v) { return std::hypot(v.x, v.y); }

QPointF qt(Point p) { return { p.x, p.y }; }

}

QPainterPath shapePath(std::optional<AnnotationKind> tool, const Rect& draft, double lineWidth)
{
    Rect frame = draft.standardized();
    // The square grows around the draft's centre: a draft at the origin, 40 wide and 100 high,
    // becomes 100 by 100 starting at x = 20 - 50 = -30.
    if (tool == AnnotationKind::magnifier) {
        const double side = std::max(frame.width(), frame.height());
        frame = Rect(frame.midX() - side / 2, frame.midY() - side / 2, side, side);
    }
    const double inset = lineWidth / 2;
    // A draft narrower than the line would get a negative size, hence the clamp to zero.
    const QRectF inner(frame.minX() + inset, frame.minY() + inset, std::max(0.0, frame.width() - lineWidth),
        std::max(0.0, frame.height() - lineWidth));
    QPainterPath path;
    if (tool == AnnotationKind::circle || tool == AnnotationKind::magnifier)
        path.addEllipse(inner);
    else
        path.addRect(inner);
    return path;
}

QPainterPath linePath(const LineDraft& draft)
{
    QPainterPath path;
    if (draft.unitPoints.size() < 2)
        return path;
    std::vector<Point> points;
    points.reserve(draft.unitPoints.size());
    for (const Point& unit : draft.unitPoints)
        points.push_back(viewPoint(draft.reference, unit));
    const Point p0 = points.front(), p1 = points.back();

    if (draft.tool == AnnotationKind::arrow && draft.curvedArrows) {
        const Point a0 = draft.unitPoints.front(), a1 = draft.unitPoints.back();
        const Size s { std::max(1.0, draft.spaceSize.width), std::max(1.0, draft.spaceSize.height) };
        const Point m = (a0 + a1) * 0.5, d = a1 - a0;
        // The control point lies beside the chord's middle by 0.3 of its length. The side ratios
        // keep that true in a space that isn't square: at 200 by 100, a level chord from (0, 0.5)
        // to (1, 0.5) gets y = 0.5 - 0.3 * 2 = -0.1, which is 60 points from the chord, 0.3 of
        // 200.
        const Point control = viewPoint(draft.reference,
            { m.x + 0.3 * d.y * s.height / s.width, m.y - 0.3 * d.x * s.width / s.height });
        Point u = p1 - control;
        // With the control point almost on the tip the direction is unreliable, so the chord's is
        // used; the 0.001 below prevents a division by zero when that is empty too.
        if (length(u) < 0.5)
            u = p1 - p0;
        u = u * (1 / std::max(length(u), 0.001));
        // Stroke 4 at zoom 1 asks for a head of 16.8, but a chord of 20 limits it to 10.
        const double head = std::min(0.5 * length(p1 - p0), 4.2 * draft.strokeWidth * draft.zoom);
        path.moveTo(qt(p0));
        path.quadTo(qt(control), qt(p1));
        path.moveTo(qt(p1));
        // Each barb runs back from the tip along the end direction turned by 30 degrees, one to
        // either side.
        path.lineTo(qt(p1 - Point { cos30 * u.x - sin30 * u.y, sin30 * u.x + cos30 * u.y } * head));
        path.moveTo(qt(p1));
        path.lineTo(qt(p1 - Point { cos30 * u.x + sin30 * u.y, cos30 * u.y - sin30 * u.x } * head));
        return path;
    }
    if (draft.tool == AnnotationKind::arrow) {
        path.moveTo(qt(p0));
        path.lineTo(qt(p1));
        return path;
    }
    return AnnotationRenderer::smoothPath(points);
}

}
