#include "render/MarkBounds.h"

#include "model/AnnotationHitTester.h"
#include "render/ImageHelpers.h"
#include "render/MarkPainterPasses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace pixoranda::AnnotationRenderer {

// Liang-Barsky clipping.
bool segmentMeets(Point from, Point to, const QRect& rect)
{
    double enter = 0, leave = 1;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const std::array<std::pair<double, double>, 4> edges { {
        { -dx, from.x - rect.left() }, { dx, rect.right() + 1 - from.x },
        { -dy, from.y - rect.top() }, { dy, rect.bottom() + 1 - from.y },
    } };
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0)
                return false;
            continue;
        }
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return false;
    }
    return true;
}

double markBoundsOutset(const Annotation& mark)
{
    switch (mark.kind) {
    case AnnotationKind::popOut:
        return 44;
    case AnnotationKind::image:
        return 26;
    case AnnotationKind::magnifier:
        return mark.loupe && mark.loupe->look == LoupeStyle::Look::glass ? 40 : 14;
    default:
        return 14;
    }
}

Rect markBounds(const Annotation& mark, double width, double height, double scale)
{
    Rect b = AnnotationHitTester::rotatedBounds(mark, width / scale, height / scale);
    if (mark.tip)
        b = b.united(Rect(*mark.tip, Size {}));
    const double o = markBoundsOutset(mark) * scale;
    return Rect(width * b.minX() - o, height * b.minY() - o, width * b.width() + 2 * o, height * b.height() + 2 * o)
        .integral();
}

QRect markHollow(const Annotation& mark, double width, double height, double scale)
{
    if (mark.kind != AnnotationKind::box && mark.kind != AnnotationKind::circle)
        return {};
    // The outline as the painter strokes it, and how far from it the stroke's pixels reach.
    const double w = detail::strokeWidth(mark, scale);
    const Rect r = pixelRect(mark.frame, Rect(0, 0, width, height)).insetBy(-(w / 2 + 3 * scale), -(w / 2 + 3 * scale));
    const double reach = w / 2 + 2; // half the stroke and its antialiased edge, with a pixel to spare
    if (r.isEmpty() || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return {};
    double halfWidth = 0, halfHeight = 0;
    if (mark.kind == AnnotationKind::box) {
        // The rounded corners stay within their radius of the rectangle's edges.
        halfWidth = r.width() / 2 - 6 * scale - reach;
        halfHeight = r.height() / 2 - 6 * scale - reach;
    } else {
        // The ellipse scaled about its centre so that it keeps `reach` from the outline, and the
        // rectangle inscribed in it.
        const double a = r.width() / 2, b = r.height() / 2;
        const double t = 1 - reach / std::min(a, b);
        halfWidth = t * a / std::numbers::sqrt2;
        halfHeight = t * b / std::numbers::sqrt2;
    }
    const double degrees = mark.effectiveRotation();
    if (degrees != 0 && std::isfinite(degrees)) {
        // Turned about the centre: the square inscribed in the circle the hollow holds.
        halfWidth = halfHeight = std::min(halfWidth, halfHeight) / std::numbers::sqrt2;
    }
    if (!(halfWidth > 1) || !(halfHeight > 1))
        return {};
    const Point c = r.center();
    const int left = int(std::ceil(c.x - halfWidth)), top = int(std::ceil(c.y - halfHeight));
    const int right = int(std::floor(c.x + halfWidth)), bottom = int(std::floor(c.y + halfHeight));
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

std::optional<MarkSpine> markSpine(const Annotation& mark, double width, double height, double scale)
{
    if (mark.kind != AnnotationKind::arrow || !mark.points || mark.points->size() != 2)
        return std::nullopt;
    const Point a = (*mark.points)[0], b = (*mark.points)[1];
    const Point from { a.x * width, a.y * height }, to { b.x * width, b.y * height };
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y))
        return std::nullopt;
    // The shaft's round caps reach half the stroke from the line; the head's corners stand at most
    // 0.95 × 2 strokes beside it (arrowHead).
    const double w = detail::strokeWidth(mark, scale);
    return MarkSpine { from, to, 2 * w + 2 };
}

}
