#pragma once
#include "model/Geometry.h"

#include <QImage>
#include <QRect>
#include <array>
#include <optional>

namespace pixoranda::AnnotationRenderer {

// A captured window has rounded corners, and what shows through them (the desktop, another window)
// does not belong to the shot. This paints each corner of `rect` (pixels, top-left origin; absent:
// the whole image) outside a quarter circle of `radius` pixels with the colour sampled just inside
// that corner, so each corner takes the colour of the surface next to it.
// Returns the input itself when there is nothing to fill (empty rectangle, radius below 1), and
// absent when the working bitmap cannot be made.
std::optional<QImage> fillWindowCorners(const QImage& image, std::optional<Rect> rect, double radius);

// The corners in the order top-left, top-right, bottom-left, bottom-right.
using WindowCornerSet = std::array<bool, 4>;
inline constexpr WindowCornerSet allWindowCorners { true, true, true, true };

// For each corner, the pixels its fill paints and the pixel its colour is sampled from, as one
// rectangle: a caller that redraws part of a filled image fills again exactly the corners whose
// rectangle it redrew. Empty rectangles when nothing would be filled.
std::array<QRect, 4> windowCornerAreas(QSize imageSize, std::optional<Rect> rect, double radius);

// The same fill, made in the image itself and only for the chosen corners. The image must be
// premultiplied ARGB; false when it is not, or is empty.
bool fillWindowCornersInPlace(QImage& image, std::optional<Rect> rect, double radius,
    WindowCornerSet corners = allWindowCorners);

}
