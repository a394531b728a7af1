/*
 * Rectangle arithmetic that works on edges, through minX to maxY, so negative widths and heights
 * need no special cases. Null is tested before any arithmetic, because its infinite origin would
 * spoil the results. Operations that give a rectangle return it with non-negative sizes or as the
 * canonical null.
 */
#include "model/Geometry.h"

namespace pixoranda {

Rect Rect::standardized() const
{
    if (isNull())
        return null();
    return { minX(), minY(), width(), height() };
}

bool Rect::contains(Point p) const
{
    // A zero-size rectangle holds no point. Leaving out the far edges means two rectangles side by
    // side never both claim a point on their shared edge.
    if (isEmpty())
        return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    if (isNull() || other.isNull())
        return false;
    // Edge by edge: comparing the union with this rectangle would fail on the rounding of the
    // union's recomputed width and height.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

bool Rect::intersects(const Rect& other) const
{
    // Touching counts as intersecting: (0, 0, 10, 10) and (10, 0, 5, 5) meet in a rectangle of
    // zero width, which is not null.
    return !intersected(other).isNull();
}

Rect Rect::intersected(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    const double x0 = std::fmax(minX(), other.minX());
    const double y0 = std::fmax(minY(), other.minY());
    const double x1 = std::fmin(maxX(), other.maxX());
    const double y1 = std::fmin(maxY(), other.maxY());
    // Rectangles that only touch meet in a rectangle of zero size, not the null one.
    if (x1 < x0 || y1 < y0)
        return null();
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::united(const Rect& other) const
{
    // Null acts as the neutral element, so a union can be gathered in a loop that starts from
    // null.
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    const double x0 = std::fmin(minX(), other.minX());
    const double y0 = std::fmin(minY(), other.minY());
    const double x1 = std::fmax(maxX(), other.maxX());
    const double y1 = std::fmax(maxY(), other.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    const Rect s = standardized();
    // The inset applies to both sides, hence twice in the size: a width of 10 inset by 3 leaves 4,
    // by 5 leaves an empty rectangle, and by 6 gives null. Negative values enlarge.
    const Rect r { s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy };
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    const Rect s = standardized();
    return { s.origin.x + dx, s.origin.y + dy, s.size.width, s.size.height };
}

Rect Rect::integral() const
{
    if (isNull())
        return null();
    const Rect s = standardized();
    if (s.isEmpty()) // an empty rectangle keeps its size and only has its origin rounded down
        return { std::floor(s.origin.x), std::floor(s.origin.y), s.size.width, s.size.height };
    const double x0 = std::floor(s.minX());
    const double y0 = std::floor(s.minY());
    // The size comes from the rounded edges, not from rounding the width: x 0.6 with width 1 spans
    // 0.6 to 1.6 and becomes 0 to 2, where a rounded width of 1 would cut it off.
    return { x0, y0, std::ceil(s.maxX()) - x0, std::ceil(s.maxY()) - y0 };
}

bool operator==(const Rect& a, const Rect& b)
{
    // Null rectangles may differ in their other coordinates, so they are matched by state and not
    // by value.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const Rect sa = a.standardized();
    const Rect sb = b.standardized();
    return sa.origin == sb.origin && sa.size == sb.size;
}

}
