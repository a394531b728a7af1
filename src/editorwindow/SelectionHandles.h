#pragma once
// The drag handles of the selected mark as the canvas draws them: small white shapes with an
// accent border and a soft shadow, fixed in view points at any zoom. They only show where the
// handles are; a press finds a handle through the model by its position, never through its view.
#include "model/AnnotationHitTester.h"
#include "model/Geometry.h"

class QPainter;

namespace pixoranda::SelectionHandles {

inline constexpr double handleSide = 10;  // view points
inline constexpr double rotateSide = 16;  // view points
// How far from its centre a handle paints, its shadow included.
inline constexpr double reach = rotateSide / 2 + 4;

// Draws one handle centred on its point, a unit point of the space whose unit square lies at
// `reference` in the view.
void draw(QPainter& painter, const AnnotationHitTester::Handle& handle, const Rect& reference);

}
