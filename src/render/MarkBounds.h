#pragma once
// How far one mark's drawing reaches, in pixels: the editor repaints a dragged mark into a small
// bitmap (its sprite) of this size instead of the whole canvas. The outsets cover what the painter
// draws around a mark's hit bounds (shadows, rings, rims, the lift of a pop-out); what reaches
// further, such as the far edge of a large pop-out lifted by 1.4, is not part of the sprite.
#include "model/Annotation.h"
#include "model/Geometry.h"

#include <QRect>
#include <optional>

namespace pixoranda::AnnotationRenderer {

// The outset in points beyond a mark's hit bounds: 44 for a pop-out, 26 for a picture, 40 for a
// glass lens, 14 for every other mark.
double markBoundsOutset(const Annotation& mark);

// The integral pixel rectangle (origin top-left) of `mark` drawn on an image of `width` × `height`
// pixels at `scale` pixels per point: its rotated hit bounds, reaching its text tip, grown by the
// outset.
Rect markBounds(const Annotation& mark, double width, double height, double scale);

// A pixel rectangle on that same image in which `mark` paints nothing: the inside of a box's or a
// circle's outline, kept clear of the stroke and its antialiased edge. Empty for every other mark,
// and for an outline too small to leave room inside.
QRect markHollow(const Annotation& mark, double width, double height, double scale);

// A straight arrow on that same image: its two ends in pixels and how far from the line between
// them its drawing reaches (the stroke, its head and the antialiased edge).
struct MarkSpine {
    Point from;
    Point to;
    double reach = 0;
};
// Absent for every other mark.
std::optional<MarkSpine> markSpine(const Annotation& mark, double width, double height, double scale);

// Whether the segment between two points passes through the rectangle's pixels.
bool segmentMeets(Point from, Point to, const QRect& rect);

}
