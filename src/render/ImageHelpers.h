#pragma once
// Small picture and colour helpers shared by the renderer, the encoders, the SVG writer and the
// image-layer store, kept apart so that none of them has to depend on another for them.
#include "model/Color.h"
#include "model/Geometry.h"

#include <QColor>
#include <QImage>
#include <optional>

namespace pixoranda {

// The picture drawn at its pixel size times `factor` (each side rounded half away from zero, at least
// 1 pixel), smoothly scaled, premultiplied ARGB in sRGB. Absent when the factor is not a positive
// finite number, the size does not fit a picture, or the bitmap cannot be made.
std::optional<QImage> resampleImage(const QImage& image, double factor);

// Rec. 601 luma of an sRGB colour, 0...1: picks dark or light digits on a step badge.
double luma(const Color& color);
double luma(const QColor& color); // 0 for an invalid colour

namespace AnnotationRenderer {

// A unit rectangle laid over a container, made integral (origin rounded down, far edges up).
Rect pixelRect(const Rect& unit, const Rect& container);

}

}
