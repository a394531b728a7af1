#pragma once
// What the editor does with a scroll or a pinch of its window: a pure function of where the pointer
// is and what moved, so the regions and rates are tested without a window.
#include "model/Geometry.h"

#include <QPoint>
#include <QPointF>
#include <QSizeF>

namespace pixoranda {

struct EditorScrollRoute {
    enum class Kind { none, zoom, pan };
    Kind kind = Kind::none;
    double factor = 1; // zoom
    Size delta;        // pan, in view points

    bool consumed() const { return kind != Kind::none; }
};

struct EditorScroll {
    QPointF position;  // in the window, points from its top-left corner
    QSizeF windowSize; // the window's content
    bool showsInspector = false;
    bool commandHeld = false; // Ctrl
    QPointF pixelDelta;       // touchpads: points
    QPoint angleDelta;        // wheels: eighths of a degree, 120 a notch
};

// Only over the canvas: not over the header band, nor over the inspector while it is shown, where
// the inspector scrolls itself. With Ctrl the vertical movement zooms by e^(0.01 · points), a wheel
// notch counting 10 points (e^0.1); without it the canvas pans, a notch counting 40 points.
EditorScrollRoute routeScroll(const EditorScroll& scroll);

// The zoom factor of one pinch step: never below one half.
double pinchFactor(double magnification);

}
