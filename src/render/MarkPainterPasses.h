#pragma once
// The passes of the mark painter and what they share, split by topic over the MarkPainter*.cpp
// files. Internal to the painter.
#include "model/Annotation.h"
#include "model/Geometry.h"
#include "render/ShadowBlur.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace pixoranda::AnnotationRenderer::detail {

// The pixel space of one painting call.
struct Canvas {
    double width = 0;  // W
    double height = 0; // H
    double scale = 1;  // s

    Rect bounds() const { return { 0, 0, width, height }; }
    QPointF pixelPoint(Point unit) const { return { unit.x * width, unit.y * height }; }
    // The integral pixel rectangle of a unit rectangle.
    QRectF pixelRect(const Rect& unit) const;
};

double strokeWidth(const Annotation& mark, double scale);
// Turns the painter by `degrees` clockwise about `centre`; nothing for 0.
void rotateAbout(QPainter& painter, QPointF centre, double degrees);
QColor withAlpha(const Color& color, double alpha);

// Paints `paint` into an offscreen layer over the device pixels `userBounds` covers (in the
// painter's coordinates, which the layer keeps), then draws the layer's shadow when one is given
// and the layer itself at `opacity`. For what must be shadowed or faded as a whole. `opaque`, when
// given, is where `paint` covers every pixel wholly: the shadow need not be made under it.
void paintLayer(QPainter& target, const QRectF& userBounds, const std::optional<Shadow>& shadow, double opacity,
    const std::function<void(QPainter&)>& paint, const QRectF& opaque = {});

void drawImageLayers(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter);
void drawRedactions(const std::vector<Annotation>& marks, const QImage& image, const std::optional<QImage>& pixelated,
    const Canvas& canvas, QPainter& painter);
void drawSpotlights(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter);
void drawHighlights(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter);
void drawStrokes(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter);
void drawSteps(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter);
void drawTexts(const std::vector<Annotation>& marks, const Canvas& canvas, QPainter& painter);

}
