#pragma once
// Lens and spot geometry in unit coordinates of a space of `space` points.
#include "model/Geometry.h"

namespace pixoranda {

// A square of `side` points centred on `centre`: square on screen, not in fractions.
constexpr Rect squareAround(Point centre, double side, Size space)
{
    return { centre.x - side / 2 / space.width, centre.y - side / 2 / space.height, side / space.width,
        side / space.height };
}

// The rectangle moved, its size kept, so that its centre is `centre`.
inline Rect centredOn(const Rect& rect, Point centre)
{
    return { centre.x - rect.width() / 2, centre.y - rect.height() / 2, rect.width(), rect.height() };
}

}
