#pragma once
#include "model/Geometry.h"

#include <QRect>
#include <span>
#include <vector>

namespace pixoranda {

// Where one display lies in both spaces of the desktop: in global points, where Qt and the rest
// of the system place things, and in root-window pixels, where the X server (its window list,
// its screen pixels) does. The two differ by the display's device pixel ratio, counted from the
// display's top-left corner, which Qt keeps at its pixel position.
struct DisplayPlacement {
    Rect bounds;      // global points
    QRect pixels;     // the monitor's part of the root window, X pixels
    double scale = 1; // pixels per point

    // The displays of Qt's screens that have a monitor of the X server behind them, in the order
    // of the screen list. GUI thread (it reads QScreen); the values may go to any thread.
    static std::vector<DisplayPlacement> current();
};

// Global points on a display as root-window pixels; sizes rounded half away from zero.
QRect pixelsOf(const DisplayPlacement& display, const Rect& points);

// Root-window pixels as global points, by the display that holds the rectangle's centre, else
// the one that shows most of it, else the first. Without displays the pixels are taken as points.
Rect pointsOf(std::span<const DisplayPlacement> displays, const QRect& pixels);

}
