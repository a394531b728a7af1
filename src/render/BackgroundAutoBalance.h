#pragma once
// Auto-balance: a window captured with uneven strips of plain backdrop around it (a bit more desktop
// on one side than the other) is trimmed so the strips match, or shrink to 32 pixels when they are
// narrow, before the backdrop is drawn around it.
#include "model/Geometry.h"

#include <QImage>

namespace pixoranda {

// How many rows or columns at each edge of a picture are one flat colour.
struct UniformMargins {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    friend constexpr bool operator==(const UniformMargins&, const UniformMargins&) = default;
};

// The flat margins of premultiplied pixels, a pixel matching when its red, green and blue each lie
// within `tolerance` of the reference (alpha is not compared). Top and left compare with the top-left
// pixel, bottom with the bottom-left, right with the top-right; the bottom counts only rows below
// the top margin and the right only columns right of the left margin, so a flat picture gives
// full top and left margins and zero bottom and right ones.
UniformMargins measureUniformMargins(const QImage& pixels, int tolerance);

// The region (a unit rectangle of the picture, top-left origin) with its flat margins evened out;
// the region itself whenever that does not apply: a region of 16 pixels or less on a side, corners
// of different colours, margins of 2 pixels or less, trims below 3 pixels, or a result of no more
// than 0.3 of the region on a side.
Rect autoBalancedRegion(const QImage& image, const Rect& region);

}
