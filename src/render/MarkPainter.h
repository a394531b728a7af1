#pragma once
// Turns marks into pixels. Everything that shows marks (the flattened render, the live canvas layers,
// the editor's drag redraws) paints them here, so each kind has one look everywhere. Stateless and
// reentrant: each call reads its inputs, draws through the caller's painter and returns.
//
// Marks are painted in fixed passes by kind, in array order inside a pass, so a later kind always
// covers an earlier one whatever the array order: image layers, redactions, spotlights, pop-outs,
// magnifiers, highlights, strokes (arrows, boxes, circles, pencil), step badges, text.
#include "model/Annotation.h"
#include "model/Geometry.h"
#include "model/StrokeWeight.h"
#include "model/TextStyle.h"
#include "render/Pixellate.h"

#include <QImage>
#include <QPainterPath>
#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace pixoranda::AnnotationRenderer {

// Paints `marks` through `painter`, whose coordinates on entry are the pixel space of `image`
// (W × H, origin top-left); a caller painting only part of the image into a smaller bitmap
// translates the painter first. `image` is the source of pixellation when `pixelated` (W × H, the
// pre-pixellated image) is absent. Pop-outs and magnifiers copy from `backdrop` (W × H) when given,
// else from a snapshot of the painter's image taken after image layers and redactions, so they never
// show what a redaction hides. `scale` is pixels per point. The painter's state is left as found.
// A redaction never shows the pixels it covers: without a pixellated picture it is filled with their
// opaque mean colour.
void draw(const std::vector<Annotation>& marks, const QImage& image, QPainter& painter,
    const std::optional<QImage>& pixelated = std::nullopt, const std::optional<QImage>& backdrop = std::nullopt,
    double scale = 1);

// The base with the overlay drawn over it, stretched to the base's size; absent when no bitmap can
// be made.
std::optional<QImage> composite(const QImage& overlay, const QImage& base);

// The line width in points of an arrow, box, circle or pencil mark of that weight.
constexpr double strokeWidth(std::optional<StrokeWeight> weight) { return byWeight(weight, 2.5, 4, 6.5); }

// The pencil curve through the points (pixels in, pixels out): quadratic segments through the
// midpoints, so the stroke passes near every point without corners.
QPainterPath smoothPath(const std::vector<Point>& points);

// A straight arrow's head: its filled triangle (tip first) and where the shaft stops, one stroke
// width inside the head so that the shaft's round cap is hidden under it.
struct ArrowHead {
    Point shaftEnd;
    std::array<Point, 3> corners;

    friend bool operator==(const ArrowHead&, const ArrowHead&) = default;
};

// Absent when the end points are not more than 1 apart.
std::optional<ArrowHead> arrowHead(Point start, Point end, double strokeWidth);

// The size in points of a text mark's text wrapped at `wrapWidth` points, each side rounded up.
Size measureText(const QString& text, const TextStyle& style, double wrapWidth);

// The lifted, rounded outline of a pop-out mark in pixels, over `imageRect`, the pixel rectangle of
// the whole image.
QPainterPath popOutPath(const Annotation& mark, const Rect& imageRect, double scale);

// Paints one pop-out: the white plate casting its shadow, the enlarged copy of `source` and the
// outline.
void drawPopOut(const Annotation& mark, const QImage& source, QPainter& painter, const Rect& imageRect, double scale);

}
