/*
 * Decides by pointer position whether a scroll belongs to the canvas, then turns its movement into
 * a zoom factor or a pan delta, keeping no state between calls.
 */
#include "editorwindow/EditorScrollRouting.h"

#include "editorwindow/EditorLayout.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

constexpr double zoomRate = 0.01;
constexpr double notch = 120;
constexpr double zoomPointsPerNotch = 10;
constexpr double panPointsPerNotch = 40;

QPointF movedPoints(const EditorScroll& scroll, double pointsPerNotch)
{
    if (!scroll.pixelDelta.isNull())
        return scroll.pixelDelta;
    return QPointF(scroll.angleDelta) * (pointsPerNotch / notch);
}

}

EditorScrollRoute routeScroll(const EditorScroll& scroll)
{
    const double canvasRight = scroll.windowSize.width() - (scroll.showsInspector ? EditorLayout::inspectorWidth : 0);
    const bool overCanvas = scroll.position.x() < canvasRight && scroll.position.y() >= EditorLayout::headerHeight;
    if (!overCanvas)
        return {};
    // The exponential makes opposite movements cancel: one notch up and one down multiply to e^0.1
    // · e^-0.1 = 1.
    if (scroll.commandHeld)
        return { EditorScrollRoute::Kind::zoom, std::exp(movedPoints(scroll, zoomPointsPerNotch).y() * zoomRate), {} };
    const QPointF moved = movedPoints(scroll, panPointsPerNotch);
    return { EditorScrollRoute::Kind::pan, 1, { moved.x(), moved.y() } };
}

// A magnification of -0.7 would give 0.3 and is raised to 0.5; the floor also keeps the factor
// above zero at -1 and below.
double pinchFactor(double magnification) { return std::max(1 + magnification, 0.5); }

}
