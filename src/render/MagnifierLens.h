#pragma once
// The lens of a magnifier mark: an enlarged copy of a spot of the screenshot. Two looks: classic (a
// flat white plate with a coloured ring and a crisp, pixel-exact enlargement) and glass (a shadowed
// lens whose content is squeezed towards a bright rim, GlassLens.h). Two shapes, circle and rounded
// square, and two placements: a callout sits apart from its spot, which gets a ring and a line to the
// lens; an in-place lens sits centred on its spot. A glass lens is always in place.
#include "model/Annotation.h"
#include "model/Geometry.h"
#include "model/LoupeStyle.h"

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <optional>
#include <utility>

class QPainter;

namespace pixoranda::AnnotationRenderer {

// Draws one magnifier through `painter` (the image's pixel space, origin top-left) of an image of
// `width` × `height` pixels from `backdrop`, which holds the image's pixels from `backdropOrigin`
// on: the whole image, or a part holding at least what magnifierBackdropRegion names within it.
// `scale` is pixels per point.
void drawMagnifier(const Annotation& mark, const QImage& backdrop, QPainter& painter, double width, double height,
    double scale, QPoint backdropOrigin = {});

// The pixel rectangle of the backdrop that drawing the magnifier reads; the painter copies only
// this much of a snapshot for it. Empty when the lens is too small to be drawn.
Rect magnifierBackdropRegion(const Annotation& mark, double width, double height, double scale);

// The lens outline of a pixel rectangle: the inscribed ellipse, or the rounded rectangle with a
// corner radius of 0.22 × its shorter side.
QPainterPath lensOutline(LoupeStyle::Shape shape, const Rect& rect);

// Distance from the centre of `lens` to its outline along the unit vector `direction`.
double lensEdgeDistance(LoupeStyle::Shape shape, const Rect& lens, Point direction);

// The line joining a callout's spot ring to its lens (start on the ring, end on the lens outline),
// or none when the two touch or overlap.
std::optional<std::pair<Point, Point>> calloutConnector(LoupeStyle::Shape shape, const Rect& source, const Rect& lens);

}
