#pragma once
// The editor's pointer questions about marks: which mark is under a point, which part of a magnifier,
// where a selected mark's drag handles are, and how large a mark is for hit testing. The hit bounds
// also measure text marks, place marks attached to a text mark and bound a dragged mark's redraw.
//
// Every function takes marks in unit coordinates plus the width w and height h in points of their
// space. Tolerances, outsets and handle offsets are in points, divided by w horizontally and by h
// vertically, so a mark is as easy to hit on a small screenshot as on a large one. When w or h is
// not positive nothing is measured or rotated: bounds are the frame, handles only the arrow's.
#include "model/Annotation.h"
#include "model/Geometry.h"

#include <optional>
#include <span>
#include <vector>

namespace pixoranda::AnnotationHitTester {

// The lens of a magnifier, or the ring on the magnified spot of a callout magnifier.
enum class MagnifierPart { lens, source };

struct HandleKind {
    enum class Type { resize, tip, lensSize, sourceSize, tail, head, bend, rotate };
    Type type = Type::resize;
    // For `resize`: −1 the left or top edge, 1 the right or bottom edge, 0 the middle; never both 0.
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const HandleKind&, const HandleKind&) = default;

    static constexpr HandleKind resize(int x, int y) { return { Type::resize, x, y }; }
    static constexpr HandleKind of(Type type) { return { type, 0, 0 }; }
};

struct Handle {
    HandleKind kind;
    Point point; // unit coordinates of the mark's space
    friend bool operator==(const Handle&, const Handle&) = default;
};

// p turned by `degrees` (clockwise on screen) about `centre` in a space of w × h points, so that
// the turn is a true rotation on screen and not a shear of the unit square.
Point rotated(Point p, Point centre, double degrees, double w, double h);

// How far outside the frame, in points, the kind's resize handles sit (a box's or circle's by its
// stroke weight), so that a dragged handle moves the edge it stands for.
double resizeOutset(const Annotation& mark);
// How much farther from its centre the lens-size handle of a rounded lens sits than a round lens's:
// where the 45° diagonal meets a rounded square with corner ratio 0.22, over half its side,
// 2 · (0.28 · √2 + 0.22).
inline constexpr double roundedLensDiagonal = 1.2319595949289333;

Rect bounds(const Annotation& mark, double w, double h);
// The precise test of a point that already lies in the hit bounds: a box's outline band, the band
// around a circle's ellipse, a stroke's reach, a step's disc, a magnifier's lens or spot.
bool shapeHit(const Annotation& mark, Point p, double w, double h);
// The last mark in the list that the point hits, tested in each mark's unrotated frame; null when none.
const Annotation* topmostAnnotation(std::span<const Annotation> marks, Point p, double w, double h);
std::optional<MagnifierPart> magnifierPart(const Annotation& mark, Point p, double w, double h);
bool hasResizeHandles(const Annotation& mark);
// Arrows: tail, head and, when curved, bend. Otherwise the eight resize handles (top-left, top,
// top-right, left, right, bottom-left, bottom, bottom-right) and then the rotate handle, as the kind
// has them; magnifiers: lens size and, for callouts, spot size.
std::vector<Handle> handles(const Annotation& mark, double w, double h);
Point unrotatedPoint(const Annotation& mark, Point p, double w, double h);
Rect rotatedBounds(const Annotation& mark, double w, double h);

}
