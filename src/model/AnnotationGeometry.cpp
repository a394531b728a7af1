/*
 * Computes what a mark's stored fields mean: arrow paths, magnification, moved or bent copies,
 * drawn colours and angles. The mark's methods are const and hand back new values, so a caller
 * must store a returned mark for a change to last. `withArrowCurve` takes its samples from
 * `arrowPath` and refits the frame with `pointsBoundingRect`, so frame and sampled curve stay in
 * step.
 */
#include "model/Annotation.h"

#include "model/HexColor.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// An odd count puts sample 12 exactly at t = 0.5, where the hit tester's bend handle takes its
// point; another count would move that handle.
constexpr int curveSamples = 25;

Point quadraticPoint(Point p0, Point p1, Point control, double t)
{
    const double u = 1 - t;
    return p0 * (u * u) + control * (2 * u * t) + p1 * (t * t);
}

}

bool Annotation::isInPlaceMagnifier() const
{
    if (kind != AnnotationKind::magnifier || !loupe)
        return false;
    return loupe->look == LoupeStyle::Look::glass || loupe->placement == LoupeStyle::Placement::inPlace;
}

double Annotation::magnification() const
{
    const Rect spot = source.value_or(frame.insetBy(frame.width() / 4, frame.height() / 4));
    if (!(spot.width() > 0))
        return 1;
    return frame.width() / spot.width();
}

Annotation Annotation::withArrowCurve(bool curved, double width, double height) const
{
    if (kind != AnnotationKind::arrow || !points || points->size() < 2)
        return *this;
    if ((points->size() == 3) == curved)
        return *this;
    const Point p0 = (*points)[0];
    const Point p1 = (*points)[1];
    Annotation changed = *this;
    if (curved) {
        const Point m = (p0 + p1) * 0.5;
        const Point d = p1 - p0;
        const double a = std::max(width, 1.0);
        const double b = std::max(height, 1.0);
        // In points, the control lies 0.3 of the arrow's length off its midpoint, at a right
        // angle; b / a and a / b allow for the space's proportions. In a 200 × 100 space, (0.2,
        // 0.5) to (0.6, 0.5) is 80 points long and gets the control (0.4, 0.26), 24 points above
        // the line.
        const Point control { m.x + 0.3 * d.y * b / a, m.y - 0.3 * d.x * a / b };
        changed.points = std::vector { p0, p1, control };
    } else {
        changed.points = std::vector { p0, p1 };
    }
    // The box is taken from the samples, not the control, so in that example it reaches up only to
    // y = 0.38.
    changed.frame = pointsBoundingRect(changed.arrowPath());
    return changed;
}

double Annotation::effectiveRotation() const
{
    if (isRotatable() || attachedTo)
        return rotation.value_or(0);
    return 0;
}

Annotation Annotation::offsetBy(double dx, double dy) const
{
    Annotation moved = *this;
    moved.frame = frame.offsetBy(dx, dy);
    if (tip)
        moved.tip = *tip + Point { dx, dy };
    if (source)
        moved.source = source->offsetBy(dx, dy);
    if (points)
        for (Point& p : *moved.points)
            p = p + Point { dx, dy };
    return moved;
}

std::vector<Point> Annotation::arrowPath() const
{
    if (!points)
        return {};
    if (points->size() < 2)
        return *points;
    if (points->size() != 3)
        return { (*points)[0], (*points)[1] };
    const auto& [p0, p1, control] = std::tie((*points)[0], (*points)[1], (*points)[2]);
    std::vector<Point> samples;
    samples.reserve(curveSamples);
    for (int i = 0; i < curveSamples; ++i)
        samples.push_back(quadraticPoint(p0, p1, control, double(i) / (curveSamples - 1)));
    return samples;
}

Color Annotation::displayColor() const
{
    // For a text mark the mark's own `colorHex` is passed over.
    if (kind == AnnotationKind::text)
        return textColor();
    if (colorHex)
        if (const std::optional<Color> custom = fromHex(*colorHex))
            return *custom;
    return paletteColor(color);
}

Color Annotation::textColor() const
{
    if (textStyle && textStyle->colorHex)
        if (const std::optional<Color> custom = fromHex(*textStyle->colorHex))
            return *custom;
    return paletteColor(color);
}

Rect pointsBoundingRect(const std::vector<Point>& points)
{
    if (points.empty())
        return { 0, 0, 0, 0 };
    double x0 = points.front().x, y0 = points.front().y, x1 = x0, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}


double normalizedRotation(double degrees)
{
    // `fmod` keeps the sign, so one correction is enough: 270 becomes −90, −180 becomes 180, and
    // 359.7 becomes −0.3, which then counts as 0.
    double r = std::fmod(degrees, 360.0);
    if (r > 180)
        r -= 360;
    if (r <= -180)
        r += 360;
    return std::fabs(r) < 0.5 ? 0 : r;
}

}
