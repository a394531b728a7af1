#pragma once
// The strokes and fills the canvas's editing aids share: the accent colour, dashed pens stroked
// inside a shape's border, and the highlight box of the hovered element and the snap target.
#include "model/Geometry.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <initializer_list>

class QPainter;

namespace pixoranda::CanvasAids {

// sRGB (0, 122, 255), the colour of every aid.
QColor accent();

// A pen of `width` view points with a dash pattern in view points (none when empty).
QPen pen(const QColor& color, double width, std::initializer_list<double> dashes = {});

// A rectangle shrunk by half a line width on every side, so that a stroke lies inside it.
QRectF insideBorder(const QRectF& rect, double lineWidth);

// A rounded rectangle; `continuous` corners are drawn circular.
QPainterPath roundedRect(const QRectF& rect, double radius);
// True when `area` lies inside the rounded rectangle clear of its antialiased rim and its corners
// by a point: there whatever fills the outline covers `area` wholly.
bool coversWholly(const QRectF& rect, double radius, const QRectF& area);

// The highlight box: radius 3, the accent at 0.15 inside and a 1.5-point accent border.
void drawHighlightBox(QPainter& painter, const QRectF& rect);
// How far outside its rectangle a highlight box paints (antialiasing included).
inline constexpr double highlightBoxReach = 2;

}
