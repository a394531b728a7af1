#pragma once
// The rounded rectangle every canvas outline is made of: circular corners whose radius is kept to
// half the shorter side, and the plain rectangle for a radius of 0 or less.
#include <QPainterPath>
#include <QRectF>
#include <algorithm>

namespace pixoranda {

inline double roundedRectRadius(const QRectF& rect, double radius)
{
    return std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
}

inline QPainterPath roundedRectPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    const double r = roundedRectRadius(rect, radius);
    if (r <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, r, r);
    return path;
}

}
