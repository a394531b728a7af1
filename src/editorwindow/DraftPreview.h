#pragma once
// What the canvas shows of a mark while it is dragged out: the outline of a rectangle tool's draft
// and the line of an arrow or pencil draft. Pure functions of view geometry, so the overlay only
// strokes what they return.
#include "model/AnnotationKind.h"
#include "model/Geometry.h"

#include <QPainterPath>
#include <optional>
#include <vector>

namespace pixoranda::DraftPreview {

// The outline of a draft rectangle `draft` (view points, standardised), inset by half the line
// width so that the stroke lies inside it: an ellipse for the circle tool, a circle as wide as the
// longer side for the magnifier, the rectangle otherwise.
QPainterPath shapePath(std::optional<AnnotationKind> tool, const Rect& draft, double lineWidth);

struct LineDraft {
    std::optional<AnnotationKind> tool;
    bool curvedArrows = false;
    std::vector<Point> unitPoints; // the draft's points, unit coordinates of its space
    Rect reference;                // where the space's unit square lies in the view
    Size spaceSize;                // the space in points
    double zoom = 1;               // view points per point of the space
    double strokeWidth = 4;        // points of the space
};

// The line of an arrow or pencil draft in view points: a curved arrow with its open head, a
// straight arrow without one, or the pencil's smoothed stroke. Empty for fewer than two points.
QPainterPath linePath(const LineDraft& draft);

}
