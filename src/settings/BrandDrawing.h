#pragma once
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace pixoranda {

// The drawing vocabulary of the settings and onboarding windows: their font, their rounded shapes
// and their soft shadows. Sizes are in points (device-independent pixels).

// The system interface font at `size` points (not typographic points: a 13-point text is 13
// device-independent pixels tall, as the designs measure it), with `tracking` points of extra
// space between letters.
QFont brandFont(double size, QFont::Weight weight, double tracking = 0);

// A rounded rectangle whose corners are meant to be continuous (curvature easing into the sides).
// They are drawn circular for now; this is the one place a better curve would replace them.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A rounded rectangle with fully round ends.
QPainterPath capsule(const QRectF& rect);

// A soft shadow: the shape's silhouette in `color`, blurred by `radius` (a Gaussian of standard
// deviation radius ÷ 2) and moved by `offset`.
struct BoxShadow {
    QColor color = Qt::transparent; // none
    double radius = 0;
    QPointF offset;
};

// Paints the shadow `shape` casts. The blurred picture is made once per shape, shadow and device
// pixel ratio and kept, so repainting a window costs a blit.
void paintShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow);
// How far a shadow reaches beyond its shape on each side.
double shadowReach(const BoxShadow& shadow);

// A border of `lineWidth` drawn just inside the rounded rectangle `rect` with corner `radius`.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double lineWidth);

}
