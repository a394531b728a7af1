// One mark at one drag step: moved, or reshaped by the handle that is dragged. Every step starts
// from the mark as it was at the press, so rounding never accumulates over a long drag.
#include "editor/EditorModel.h"

#include "model/CentredRects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixoranda {

namespace {

using Kind = AnnotationKind;
using HandleType = AnnotationHitTester::HandleKind::Type;

constexpr double minimumFrameSide = 8;   // points
constexpr double rotationStep = 15;      // degrees, with Shift
constexpr double minimumLensSide = 60;   // points
constexpr double maximumLensSide = 400;
constexpr double minimumSourceSide = 16;
constexpr double maximumSourceSide = 200;

Rect scaledAbout(const Rect& r, double factor)
{
    return r.insetBy(-r.width() * (factor - 1) / 2, -r.height() * (factor - 1) / 2);
}

// Twice the distance in points from the centre: the side of a square whose diagonal handle is at q.
double sideThrough(Point q, Point centre, Size space)
{
    return 2 * std::hypot((q.x - centre.x) * space.width, (q.y - centre.y) * space.height);
}

Annotation withPointsFrame(Annotation mark)
{
    mark.frame = pointsBoundingRect(mark.arrowPath());
    return mark;
}

Annotation movedEnd(Annotation mark, std::size_t index, Size t)
{
    if (!mark.points || mark.points->size() < 2)
        return mark;
    Point& end = (*mark.points)[index];
    end = end + Point { t.width, t.height };
    return withPointsFrame(std::move(mark));
}

// The control point chosen so that the curve passes through its dragged midpoint.
Annotation bent(Annotation mark, Size t)
{
    if (!mark.points || mark.points->size() != 3)
        return mark;
    const Point middle = mark.arrowPath()[12] + Point { t.width, t.height };
    std::vector<Point>& p = *mark.points;
    p[2] = middle * 2 - (p[0] + p[1]) * 0.5;
    return withPointsFrame(std::move(mark));
}

Annotation turned(Annotation mark, Point q, Size space, Qt::KeyboardModifiers modifiers)
{
    const Rect b = AnnotationHitTester::bounds(mark, space.width, space.height);
    double angle = std::atan2((q.x - b.midX()) * space.width, -(q.y - b.midY()) * space.height) * 180 / std::numbers::pi;
    if (modifiers & Qt::ShiftModifier)
        angle = std::round(angle / rotationStep) * rotationStep;
    // Unlike the inspector's field, a handle stores an upright angle as 0, not as none.
    mark.rotation = normalizedRotation(angle);
    return mark;
}

Annotation sourceResized(Annotation mark, Point q, Size space)
{
    if (!mark.source)
        return mark;
    const Rect source = mark.source->standardized();
    const double side = sideThrough(q, source.center(), space);
    mark.source = squareAround(source.center(), side <= minimumSourceSide ? minimumSourceSide
                                                                          : std::min(side, maximumSourceSide), space);
    if (!mark.isInPlaceMagnifier())
        mark.frame = EditorModel::separateLens(mark.frame, mark.source, space);
    return mark;
}

Annotation lensResized(Annotation mark, Point q, Size space)
{
    const double shape = mark.loupe && mark.loupe->shape == LoupeStyle::Shape::rounded
        ? AnnotationHitTester::roundedLensDiagonal
        : 1;
    const bool inPlace = mark.isInPlaceMagnifier();
    const Rect frame = mark.frame.standardized();
    // An in-place lens is drawn over its source.
    const Point centre = inPlace && mark.source ? mark.source->center() : frame.center();
    const double side = sideThrough(q, centre, space) / shape;
    const Rect lens = squareAround(centre, side <= minimumLensSide ? minimumLensSide : std::min(side, maximumLensSide), space);
    if (!inPlace) {
        mark.frame = EditorModel::separateLens(lens, mark.source, space);
        return mark;
    }
    // The lens keeps its zoom: the source grows with it.
    const double zoom = mark.magnification();
    const Rect oldSource = mark.source ? *mark.source : frame.insetBy(frame.width() / 4, frame.height() / 4);
    mark.frame = lens;
    mark.source = squareAround(oldSource.center(), lens.width() * space.width / zoom, space);
    return mark;
}

// Where a frame's edges go when one handle is dragged, in points of the mark's own turned frame
// centred on the origin.
struct LocalFrame {
    double left, right, top, bottom;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Both sizes in proportion `ratio` (width over height), the larger proportional size winning on
// a corner, anchored at the edge opposite the handle or, with Alt or on an axis not dragged,
// about the current centre.
LocalFrame keepingRatio(LocalFrame f, double ratio, int x, int y, bool aboutCentre)
{
    double width = f.width(), height = f.height();
    if (x == 0)
        width = ratio * height;
    else if (y == 0)
        height = width / ratio;
    else if (width / ratio > height)
        height = width / ratio;
    else
        width = ratio * height;
    auto place = [&](double& low, double& high, int side, double length) {
        if (side == 1 && !aboutCentre)
            high = low + length;
        else if (side == -1 && !aboutCentre)
            low = high - length;
        else {
            const double middle = (low + high) / 2;
            low = middle - length / 2;
            high = middle + length / 2;
        }
    };
    place(f.left, f.right, x, width);
    place(f.top, f.bottom, y, height);
    return f;
}

Annotation resized(Annotation mark, Point q, Size space, int x, int y, Qt::KeyboardModifiers modifiers)
{
    const double W = space.width, H = space.height;
    if (!(W > 0) || !(H > 0))
        return mark;
    // A pop-out is shown, and its handles placed, enlarged; it is measured as shown.
    const double display = mark.kind == Kind::popOut ? mark.popOut.value_or(PopOutStyle {}).scale : 1;
    const Rect e = scaledAbout(mark.frame.standardized(), display);
    const double offset = AnnotationHitTester::resizeOutset(mark);
    const double turn = mark.effectiveRotation();
    const Point c { e.midX() * W, e.midY() * H };
    const Point l = AnnotationHitTester::rotated({ q.x * W, q.y * H }, c, -turn, 1, 1) - c;

    const double ew = e.width() * W, eh = e.height() * H;
    LocalFrame f { -ew / 2, ew / 2, -eh / 2, eh / 2 };
    if (x == 1)
        f.right = std::max(l.x - offset, f.left + minimumFrameSide);
    else if (x == -1)
        f.left = std::min(f.right - minimumFrameSide, l.x + offset);
    if (y == 1)
        f.bottom = std::max(l.y - offset, f.top + minimumFrameSide);
    else if (y == -1)
        f.top = std::min(f.bottom - minimumFrameSide, l.y + offset);

    const bool aboutCentre = modifiers & Qt::AltModifier;
    if (aboutCentre) {
        // The moved edge's distance from the centre, on both sides; an edge dragged across the
        // centre leaves the frame at its smallest instead of turning it inside out.
        if (x != 0) {
            const double half = std::max(x == 1 ? f.right : -f.left, minimumFrameSide / 2);
            f.left = -half;
            f.right = half;
        }
        if (y != 0) {
            const double half = std::max(y == 1 ? f.bottom : -f.top, minimumFrameSide / 2);
            f.top = -half;
            f.bottom = half;
        }
    }
    // Pictures keep their proportions unless Shift frees them; other frames only with Shift.
    const bool shift = modifiers & Qt::ShiftModifier;
    if ((mark.kind == Kind::image ? !shift : shift) && ew > 0 && eh > 0)
        f = keepingRatio(f, ew / eh, x, y, aboutCentre);

    // The new centre turned back onto the screen, so that the edge opposite the handle stays put.
    const Point centre = AnnotationHitTester::rotated(
        c + Point { (f.left + f.right) / 2, (f.top + f.bottom) / 2 }, c, turn, 1, 1);
    Rect frame { (centre.x - f.width() / 2) / W, (centre.y - f.height() / 2) / H, f.width() / W, f.height() / H };
    if (display != 1)
        frame = scaledAbout(frame, 1 / display);
    mark.frame = frame;
    return mark;
}

}

Annotation EditorModel::dragStep(const Annotation& mark, Size t, Size space, const QSet<QUuid>& attached,
    Qt::KeyboardModifiers modifiers) const
{
    if (attached.contains(mark.id) && !m_dragHandle)
        return mark.offsetBy(t.width, t.height);
    if (mark.id != m_selectedID)
        return mark;
    if (!m_dragHandle) {
        // A callout's lens is pulled away from the spot it enlarges; pressing the spot moves both.
        if (m_dragPart == AnnotationHitTester::MagnifierPart::lens && mark.kind == Kind::magnifier
            && !mark.isInPlaceMagnifier() && mark.source) {
            Annotation moved = mark;
            moved.frame = mark.frame.offsetBy(t.width, t.height);
            return moved;
        }
        return mark.offsetBy(t.width, t.height);
    }
    const std::vector<AnnotationHitTester::Handle> handles = AnnotationHitTester::handles(mark, space.width, space.height);
    const auto handle = std::ranges::find(handles, *m_dragHandle, &AnnotationHitTester::Handle::kind);
    if (handle == handles.end())
        return mark;
    const Point q = handle->point + Point { t.width, t.height };
    switch (m_dragHandle->type) {
    case HandleType::tail:
        return movedEnd(mark, 0, t);
    case HandleType::head:
        return movedEnd(mark, 1, t);
    case HandleType::bend:
        return bent(mark, t);
    case HandleType::rotate:
        return turned(mark, q, space, modifiers);
    case HandleType::sourceSize:
        return sourceResized(mark, q, space);
    case HandleType::lensSize:
        return lensResized(mark, q, space);
    case HandleType::resize:
        return resized(mark, q, space, m_dragHandle->x, m_dragHandle->y, modifiers);
    case HandleType::tip:
        return mark;
    }
    return mark;
}

}
