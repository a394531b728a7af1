#pragma once
// The projective warp of the 3D tilt. The tilted shot is the largest picture the renderer
// resamples (a 5K shot covers most of a 5K canvas), and Qt's own perspective drawing does it on
// one thread, so this is a warp of its own: every canvas pixel is mapped back through the inverse
// matrix and sampled bilinearly, rows split across cores. Outside the source is transparent, so
// the card's edges come out antialiased, and the source's corners can be rounded on the way
// (analytic coverage), which saves a clipped copy of the whole shot.
#include "model/Mockup3D.h"

#include <QImage>

namespace pixoranda {

// The projective map that takes the source rectangle (0, 0, width, height) onto `target` (any
// rectangle) and then through `tilt`: the map that sends the source's corners to the tilted
// corners of `target`.
Matrix3x3 sourceToTilted(Size source, const Rect& target, const Matrix3x3& tilt);

// Draws `source` over `canvas` (source-over, both premultiplied ARGB) through `sourceToCanvas`,
// which maps source pixel coordinates to canvas pixel coordinates, the source's corners rounded
// with `cornerRadius` source pixels. Returns false, drawing nothing, when the map cannot be
// inverted or folds the source over itself (part of it behind the viewer).
bool drawWarped(QImage& canvas, const QImage& source, const Matrix3x3& sourceToCanvas, double cornerRadius);

}
