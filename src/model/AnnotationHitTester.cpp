/*
 * Answers pointer questions about marks by turning unit coordinates into points, so tolerances
 * hold on screen whatever the space's proportions. `topmostAnnotation` walks the list from the
 * end, turns the pointer back into each mark's upright frame, filters by `bounds` and then asks
 * `shapeHit` for the precise outline. The centre of `bounds` is also the pivot for turning, so the
 * rotate handle, `unrotatedPoint` and `rotatedBounds` depend on it. Nothing is kept between calls.
 */
#include "model/AnnotationHitTester.h"

#include "model/TextBlock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixoranda::AnnotationHitTester {

namespace {

using Kind = AnnotationKind;

constexpr double stepRadius = 17;
constexpr double textRightMargin = 10;
constexpr double textMinimumWidth = 40;
constexpr double rotateHandleDistance = 26;
constexpr double defaultPopOutScale = 1.1;
constexpr double roundedLensCornerRatio = 0.22;
constexpr double halfDiagonal = 0.7071;

bool measurable(double w, double h) { return w > 0 && h > 0; }

Rect outset(const Rect& r, double points, double w, double h) { return r.insetBy(-points / w, -points / h); }

// Must stay at least as large as `strokeTolerance` for each weight: `bounds` is tested first, so a
// smaller reach would cut off points that the stroke test accepts.
double strokeReach(const Annotation& mark) { return byWeight(mark.weight, 8.5, 10, 12.5); }
double strokeTolerance(const Annotation& mark) { return byWeight(mark.weight, 7.25, 8, 9.25); }

Rect popOutRect(const Annotation& mark)
{
    const double s = mark.popOut ? mark.popOut->scale : defaultPopOutScale;
    // Half the growth goes to each side, which keeps the centre: a width of 0.5 at scale 1.2 gains
    // 0.05 left and right and becomes 0.6.
    return mark.frame.insetBy(-mark.frame.width() * (s - 1) / 2, -mark.frame.height() * (s - 1) / 2);
}

Rect centredOn(const Rect& r, Point centre)
{
    const Rect s = r.standardized();
    return { centre.x - s.size.width / 2, centre.y - s.size.height / 2, s.size.width, s.size.height };
}

Rect textBox(const Annotation& mark, double w, double h)
{
    // In a space 800 points wide, a mark at x = 0.75 may fill 200 − 10 = 190 points; at 0.97 only
    // 14 would remain, so 40 is used. A `wrapWidth` can narrow this but never widen it.
    const double available = std::max(w * (1 - mark.frame.minX()) - textRightMargin, textMinimumWidth);
    const double limit = mark.wrapWidth ? std::min(available, *mark.wrapWidth) : available;
    const Size measured = TextBlock::measure(mark.text.value_or(QString()), mark.textStyle.value_or(TextStyle()), limit);
    return { mark.frame.minX(), mark.frame.minY(), (measured.width + 6) / w, (measured.height + 4) / h };
}

// The lens as drawn: the frame, or for an in-place magnifier the frame centred on its spot.
Rect lensRect(const Annotation& mark)
{
    if (mark.source && mark.isInPlaceMagnifier())
        return centredOn(mark.frame, mark.source->center());
    return mark.frame;
}

bool isCallout(const Annotation& mark) { return mark.source && !mark.isInPlaceMagnifier(); }

bool roundedLens(const Annotation& mark) { return mark.loupe && mark.loupe->shape == LoupeStyle::Shape::rounded; }

double distanceInPoints(Point a, Point b, double w, double h) { return std::hypot((a.x - b.x) * w, (a.y - b.y) * h); }

// Takes points, not unit coordinates, so that the corners are circular. The radius must not exceed
// half the shorter side, or the clamp ranges below would be inverted.
bool roundedRectContains(const Rect& r, double radius, Point p)
{
    if (!r.contains(p))
        return false;
    // Only the corner squares are cut; there the point must lie within the corner's circle.
    const double cx = std::clamp(p.x, r.minX() + radius, r.maxX() - radius);
    const double cy = std::clamp(p.y, r.minY() + radius, r.maxY() - radius);
    return std::hypot(p.x - cx, p.y - cy) <= radius;
}

bool polylineHit(const std::vector<Point>& line, Point p, double w, double h, double tolerance)
{
    if (line.size() < 2)
        return false;
    const Point q { p.x * w, p.y * h };
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Point a { line[i].x * w, line[i].y * h };
        const Point b { line[i + 1].x * w, line[i + 1].y * h };
        const Point ab = b - a;
        const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
        double t = 0;
        // Finds the nearest place on the segment, kept between its ends. Two equal points would
        // divide zero by zero, so they keep t = 0 and count as a single dot.
        if (a != b)
            t = std::clamp(((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / lengthSquared, 0.0, 1.0);
        if (q.distanceTo(a + ab * t) <= tolerance)
            return true;
    }
    return false;
}

bool boxBandHit(const Annotation& mark, Point p, double w, double h)
{
    // The band reaches 6 points inward; its outer limit comes from `bounds`, which is tested
    // beforehand. The floor of 1 keeps a space without size from dividing by zero.
    const Rect inner = mark.frame.insetBy(6 / std::max(w, 1.0), 6 / std::max(h, 1.0));
    // A box too small to have a hollow middle is hit anywhere.
    if (inner.isNull())
        return true;
    return !inner.contains(p);
}

bool ellipseBandHit(const Annotation& mark, Point p, double w, double h)
{
    const double rx = mark.frame.width() * w / 2;
    const double ry = mark.frame.height() * h / 2;
    if (!(rx > 1) || !(ry > 1))
        return false;
    const Point c = mark.frame.center();
    const double q = std::hypot((p.x - c.x) * w / rx, (p.y - c.y) * h / ry);
    // q is 1 on the ellipse. With radii 100 and 50 it may run from 0.8 to 1.2, so the band is 10
    // points deep at the short axis and 20 at the long one, before `bounds` trims the outside.
    // With a radius of 10 or less, the centre hits too.
    return std::min(rx, ry) * std::abs(q - 1) <= 10;
}

bool discHit(const Annotation& mark, Point p, double w, double h)
{
    const Rect b = bounds(mark, w, h);
    if (!(b.width() > 0) || !(b.height() > 0))
        return false;
    const double dx = (p.x - b.midX()) / (b.width() / 2);
    const double dy = (p.y - b.midY()) / (b.height() / 2);
    return dx * dx + dy * dy <= 1;
}

void appendResizeHandles(const Annotation& mark, double w, double h, std::vector<Handle>& out)
{
    const Rect base = mark.kind == Kind::popOut ? popOutRect(mark) : mark.frame;
    const Rect r = outset(base, resizeOutset(mark), w, h);
    const double turn = mark.effectiveRotation();
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            if (x == 0 && y == 0)
                continue;
            Point p { r.midX() + r.width() * x / 2, r.midY() + r.height() * y / 2 };
            // Handles are placed on the upright rectangle and then turned. The outset is equal on
            // opposite sides, so the base's centre is the same pivot that `bounds` gives.
            if (turn != 0)
                p = rotated(p, base.center(), turn, w, h);
            out.push_back({ HandleKind::resize(x, y), p });
        }
}

std::vector<Handle> magnifierHandles(const Annotation& mark, double w, double h)
{
    const double k = roundedLens(mark) ? roundedLensDiagonal : 1;
    const Rect lens = lensRect(mark);
    // Only the lens's width counts, as its diameter. At 200 points a round lens gives d = 70.71
    // both right and down, 100 from the centre; a rounded one gives about 87.1.
    const double d = k * lens.width() * w * 0.5 * halfDiagonal;
    std::vector<Handle> out { { HandleKind::of(HandleKind::Type::lensSize), { lens.midX() + d / w, lens.midY() + d / h } } };
    if (isCallout(mark)) {
        const Rect& spot = *mark.source;
        const double ds = spot.width() * w * 0.5 * halfDiagonal;
        out.push_back({ HandleKind::of(HandleKind::Type::sourceSize), { spot.midX() + ds / w, spot.midY() + ds / h } });
    }
    return out;
}

}

// With w = 200 and h = 100, turning (0.75, 0.5) by 90° about the middle takes the vector (50, 0)
// in points to (0, 50), which is (0.5, 1). Positive angles run clockwise because y grows downward.
// Neither w nor h may be zero, since both divide the result.
Point rotated(Point p, Point centre, double degrees, double w, double h)
{
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double vx = (p.x - centre.x) * w;
    const double vy = (p.y - centre.y) * h;
    return { centre.x + (vx * c - vy * s) / w, centre.y + (vx * s + vy * c) / h };
}

double resizeOutset(const Annotation& mark)
{
    switch (mark.kind) {
    case Kind::highlight:
        return 1.5;
    case Kind::box:
    case Kind::circle:
        return byWeight(mark.weight, 4.25, 5, 6.25);
    case Kind::spotlight:
        return 3;
    default:
        return 0;
    }
}

// The result is upright, with no rotation applied. Growing a rotatable kind's rectangle unevenly
// would shift the pivot it turns about.
Rect bounds(const Annotation& mark, double w, double h)
{
    if (!measurable(w, h))
        return mark.frame;
    switch (mark.kind) {
    case Kind::highlight:
    case Kind::spotlight:
    case Kind::redact:
    case Kind::image:
        return mark.frame;
    case Kind::box:
    case Kind::circle:
        return outset(mark.frame, 10, w, h);
    case Kind::arrow:
    case Kind::pencil:
        return outset(mark.frame, strokeReach(mark), w, h);
    case Kind::popOut:
        return popOutRect(mark);
    case Kind::step:
        return { mark.frame.minX() - stepRadius / w, mark.frame.minY() - stepRadius / h, 2 * stepRadius / w, 2 * stepRadius / h };
    case Kind::text:
        return textBox(mark, w, h);
    case Kind::magnifier:
        if (!mark.source)
            return mark.frame;
        if (mark.isInPlaceMagnifier())
            return centredOn(mark.frame, mark.source->center());
        // The 10 points match the extra reach that `magnifierPart` allows around the spot.
        return mark.frame.united(outset(*mark.source, 10, w, h));
    }
    return mark.frame;
}

bool shapeHit(const Annotation& mark, Point p, double w, double h)
{
    switch (mark.kind) {
    case Kind::arrow:
        return polylineHit(mark.arrowPath(), p, w, h, strokeTolerance(mark));
    case Kind::pencil:
        // The raw points are used because `arrowPath` would bend three points into a curve and
        // drop those after the second in a longer stroke.
        return polylineHit(mark.points.value_or(std::vector<Point>()), p, w, h, strokeTolerance(mark));
    case Kind::box:
        return boxBandHit(mark, p, w, h);
    case Kind::circle:
        return ellipseBandHit(mark, p, w, h);
    case Kind::step:
        return discHit(mark, p, w, h);
    case Kind::magnifier:
        return magnifierPart(mark, p, w, h).has_value();
    default:
        return true;
    }
}

const Annotation* topmostAnnotation(std::span<const Annotation> marks, Point p, double w, double h)
{
    // Every mark is measured against the same w and h and `onCanvas` is not looked at, so the list
    // must hold marks of a single space. The returned pointer refers into the caller's storage.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        const Annotation& mark = *it;
        const Rect b = bounds(mark, w, h);
        const double turn = mark.effectiveRotation();
        const Point local = turn != 0 && measurable(w, h) ? rotated(p, b.center(), -turn, w, h) : p;
        if (b.contains(local) && shapeHit(mark, local, w, h))
            return &mark;
    }
    return nullptr;
}

std::optional<MagnifierPart> magnifierPart(const Annotation& mark, Point p, double w, double h)
{
    if (mark.kind != Kind::magnifier)
        return std::nullopt;
    // The spot is asked first, so it wins where it overlaps the lens.
    if (isCallout(mark)) {
        const Rect& spot = *mark.source;
        if (distanceInPoints(p, spot.center(), w, h) <= spot.width() * w / 2 + 10)
            return MagnifierPart::source;
    }
    const Rect lens = lensRect(mark);
    if (roundedLens(mark)) {
        const Rect inPoints { lens.minX() * w, lens.minY() * h, lens.width() * w, lens.height() * h };
        const double radius = roundedLensCornerRatio * std::min(inPoints.width(), inPoints.height());
        if (roundedRectContains(inPoints, radius, { p.x * w, p.y * h }))
            return MagnifierPart::lens;
        return std::nullopt;
    }
    if (distanceInPoints(p, lens.center(), w, h) <= lens.width() * w / 2)
        return MagnifierPart::lens;
    return std::nullopt;
}

bool hasResizeHandles(const Annotation& mark)
{
    switch (mark.kind) {
    case Kind::box:
    case Kind::circle:
    case Kind::spotlight:
    case Kind::popOut:
    case Kind::redact:
    case Kind::image:
        return true;
    case Kind::highlight:
        return !mark.attachedTo;
    default:
        return false;
    }
}

std::vector<Handle> handles(const Annotation& mark, double w, double h)
{
    // Comes before the size check because these handles are stored points and need no measuring.
    // An arrow with fewer than two points falls through and gets no handles.
    if (mark.kind == Kind::arrow && mark.points && mark.points->size() >= 2) {
        const std::vector<Point>& points = *mark.points;
        std::vector<Handle> out { { HandleKind::of(HandleKind::Type::tail), points[0] },
            { HandleKind::of(HandleKind::Type::head), points[1] } };
        // Sample 12 of 0 to 24 is the curve's midpoint, so the handle lies on the stroke and not
        // at the control point beside it.
        if (points.size() == 3)
            out.push_back({ HandleKind::of(HandleKind::Type::bend), mark.arrowPath()[12] });
        return out;
    }
    if (!measurable(w, h))
        return {};
    std::vector<Handle> out;
    if (hasResizeHandles(mark))
        appendResizeHandles(mark, w, h, out);
    // Attached marks of other kinds can be turned but get no rotate handle.
    if (mark.isRotatable()) {
        const Rect b = bounds(mark, w, h);
        Point p { b.midX(), b.minY() - rotateHandleDistance / h };
        if (const double turn = mark.effectiveRotation(); turn != 0)
            p = rotated(p, b.center(), turn, w, h);
        out.push_back({ HandleKind::of(HandleKind::Type::rotate), p });
    }
    if (!out.empty())
        return out;
    if (mark.kind == Kind::magnifier)
        return magnifierHandles(mark, w, h);
    return {};
}

Point unrotatedPoint(const Annotation& mark, Point p, double w, double h)
{
    const double turn = mark.effectiveRotation();
    if (turn == 0 || !measurable(w, h))
        return p;
    return rotated(p, bounds(mark, w, h).center(), -turn, w, h);
}

Rect rotatedBounds(const Annotation& mark, double w, double h)
{
    const Rect b = bounds(mark, w, h);
    const double turn = mark.effectiveRotation();
    if (turn == 0)
        return b;
    std::vector<Point> corners { { b.minX(), b.minY() }, { b.maxX(), b.minY() }, { b.minX(), b.maxY() }, { b.maxX(), b.maxY() } };
    if (measurable(w, h))
        for (Point& corner : corners)
            corner = rotated(corner, b.center(), turn, w, h);
    return pointsBoundingRect(corners);
}

}
