/*
 * Copies values field by field between the two sets of types. The directions are not symmetric:
 * rectangles are standardized and colours clamped only on the way to Qt.
 */
#pragma once
// Conversions between the model's geometry and Qt's; used only by drawing code.
#include "model/Color.h"
#include "model/Geometry.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>

namespace pixoranda {

inline QPointF toQt(Point p) { return { p.x, p.y }; }
inline QSizeF toQt(Size s) { return { s.width, s.height }; }
inline QRectF toQt(const Rect& r)
{
    const Rect s = r.standardized();
    return { s.origin.x, s.origin.y, s.size.width, s.size.height };
}
inline QColor toQt(const Color& c)
{
    // An alpha outside 0 to 1 would make `fromRgbF` return an invalid colour.
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(clamp(c.red)), float(clamp(c.green)), float(clamp(c.blue)), float(clamp(c.alpha)));
}

inline Point fromQt(QPointF p) { return { p.x(), p.y() }; }
inline Size fromQt(QSizeF s) { return { s.width(), s.height() }; }
inline Rect fromQt(const QRectF& r) { return { r.x(), r.y(), r.width(), r.height() }; }
inline Color fromQt(const QColor& c)
{
    // Colours held in another model, such as HSV, become RGB first.
    const QColor rgb = c.toRgb();
    return { rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF() };
}

}
