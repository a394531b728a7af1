#pragma once
// The blurred shadow of a rounded rectangle, for the editor's floating chrome (capsules, notices, panels).
// Made once per size, corner radius, style and pixel ratio and kept, so repainting costs one image draw.
#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace pixoranda::SoftShadow {

struct Style {
    QColor color;
    double radius = 0; // blur radius in points
    QPointF offset;    // points, y down
};

// How far the shadow of a shape reaches past it on each side, offset included, in whole points.
int reach(const Style& style);

// Paints the shadow a rounded rectangle `shape` with corner radius `cornerRadius` casts.
void paint(QPainter& painter, const QRectF& shape, double cornerRadius, const Style& style);

}
