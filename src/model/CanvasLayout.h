#pragma once
#include "model/FrameStyle.h"
#include "model/Geometry.h"

#include <optional>

namespace pixoranda {

// The geometry of a framed canvas, in points: the backdrop with its padding around the shot, the
// inner area the size of the screen the shot came from (when known), the shot scaled down to fit
// and centred in it. One function decides it for the renderer, the SVG writer, the editor and the
// agent server, so marks placed on the canvas land in the same place in all of them.
struct CanvasLayout {
    Size canvas;          // the whole canvas
    Rect shot;            // where the scaled shot lies on it
    double shotScale = 1; // 1 draws the shot at its own size
    double padding = 0;   // on each side
    double uiScale = 1;   // size factor of the decoration around the shot: clamp(inner width / 842, 0.6, 2)
    friend bool operator==(const CanvasLayout&, const CanvasLayout&) = default;
};

// The padding on each side for a canvas whose inner area is `width` points wide: 24, 44 or 72
// scaled by clamp(width / 842, 0.6, 2) and rounded; 0 when the background is off.
double paddingPoints(const FrameStyle& style, double width);

// The layout of a shot of `shotSize` points. Without a background, or for an empty shot, it is the
// shot itself. A screen with a side that is not positive is ignored. The shot is never enlarged.
CanvasLayout canvasLayout(const FrameStyle& style, std::optional<Size> screen, Size shotSize);

// The size in points of the screen that contains the rectangle's centre (global display points),
// else of the primary screen; zero when there is no screen at all.
Size displaySizeContaining(const Rect& rect);

}
