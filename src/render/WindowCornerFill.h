#pragma once
#include "model/Geometry.h"

#include <QImage>
#include <optional>

namespace pixoranda::AnnotationRenderer {

// A captured window has rounded corners, and what shows through them (the desktop, another window)
// does not belong to the shot. This paints each corner of `rect` (pixels, top-left origin; absent:
// the whole image) outside a quarter circle of `radius` pixels with the colour sampled just inside
// that corner, so each corner takes the colour of the surface next to it.
// Returns the input itself when there is nothing to fill (empty rectangle, radius below 1), and
// absent when the working bitmap cannot be made.
std::optional<QImage> fillWindowCorners(const QImage& image, std::optional<Rect> rect, double radius);

}
