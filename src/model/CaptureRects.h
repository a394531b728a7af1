#pragma once
// Rectangle helpers shared by the capture code, the accessibility walk and the renderer.
#include "model/Geometry.h"

namespace pixoranda {

// `rect` in unit coordinates of `container` (both in one space): (0, 0) its top-left corner, (1, 1)
// its bottom-right. The zero rectangle when the container has no positive width and height.
Rect normalizedRect(const Rect& rect, const Rect& container);

// Converts a rectangle from bottom-left screen points to the global top-left display space. Qt's
// screen space is already top-left, so this is the identity here; callers keep calling it where
// the conversion belongs.
Rect screenRectToQuartz(const Rect& rect);

// True when origin and size (standardised) each differ by strictly less than `tolerance`.
bool rectsNearlyEqual(const Rect& a, const Rect& b, double tolerance);

}
