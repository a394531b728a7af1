#pragma once
// The backdrop behind a shot for every kind of frame style: a colour, a gradient with soft blobs,
// a drawn wallpaper, or the user's own picture. The renderer paints the canvas with it; swatches
// and the editor's canvas take it as a standalone image.
#include "model/FrameStyle.h"
#include "model/Geometry.h"
#include "model/Mockup3D.h"

#include <QImage>
#include <QPainterPath>
#include <cstdint>
#include <optional>

class QPainter;

namespace pixoranda {

namespace AnnotationRenderer {

// Paints the style's backdrop into the rectangle, whatever `backgroundOn` says. The user's own
// picture covers the rectangle (centred, cut where it overflows); when it is missing or does not
// load, wallpaper 8 shows instead. Pictures are decoded once per path and modification time.
void drawBackground(const FrameStyle& style, QPainter& painter, const Rect& rect);

// How many times the user's backdrop pictures have been decoded in this process: once for each
// version of a file (its path, size and modification time), however often it is drawn.
std::uint64_t backdropPictureDecodeCount();

// The outline of the shot that casts its shadow: the rounded rectangle of `shot` (pixels, corner
// radius `radius`) as a closed 36-point polygon, each point mapped through the tilt matrix, so a
// tilted shot casts a tilted shadow. With the identity it is the shot's own rounded rectangle.
QPainterPath windowShapePath(const Matrix3x3& matrix, const Rect& shot, double radius);

}

// The backdrop alone, max(1, ⌊width⌋) × max(1, ⌊height⌋) pixels; absent for a size that is not
// finite or a bitmap that cannot be made.
std::optional<QImage> backgroundImage(const FrameStyle& style, double width, double height);

}
