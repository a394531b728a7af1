#pragma once
#include <QPainterPath>
#include <QPoint>
#include <QRect>

namespace pixoranda {

// Whether a point of a widget lies in the capsule that fills its rectangle: the clickable shape of
// the round-ended buttons, whose corners are no part of them.
inline bool capsuleContains(const QRect& rect, QPoint point)
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    return capsule.contains(QPointF(point) + QPointF(0.5, 0.5));
}

}
