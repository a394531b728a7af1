/*
 * Makes the pens, outlines and highlight box for the canvas's aids, and tests whether a rounded
 * shape surely covers an area. `drawHighlightBox` combines the helpers: a faint fill of the full
 * outline, then a border stroked along a path moved inwards.
 */
#include "editorwindow/CanvasAids.h"

#include "render/RoundedRect.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace pixoranda::CanvasAids {

QColor accent() { return QColor(0, 122, 255); }

QPen pen(const QColor& color, double width, std::initializer_list<double> dashes)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (dashes.size() > 0) {
        // Qt measures dashes in pen widths.
        QList<qreal> pattern;
        // A dash of 6 view points with a pen 1.5 wide becomes 4, so the width must not be zero
        // here.
        for (const double dash : dashes)
            pattern.append(dash / width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

QRectF insideBorder(const QRectF& rect, double lineWidth)
{
    const double inset = lineWidth / 2;
    // A rectangle thinner than the line gets size 0, not a negative one.
    return QRectF(rect.x() + inset, rect.y() + inset, std::max(0.0, rect.width() - lineWidth),
        std::max(0.0, rect.height() - lineWidth));
}

QPainterPath roundedRect(const QRectF& rect, double radius) { return roundedRectPath(rect, radius); }

bool coversWholly(const QRectF& rect, double radius, const QRectF& area)
{
    constexpr double rim = 1;
    if (area.isEmpty() || !rect.adjusted(rim, rim, -rim, -rim).contains(area))
        return false;
    const double r = roundedRectRadius(rect, radius);
    if (r <= 0)
        return true;
    // The whole corner square is ruled out, not just the part outside the arc: with radius 10, an
    // area reaching into the outer 11 by 11 points is refused even where the fill covers it.
    const double corner = r + rim;
    const QRectF corners[] = {
        { rect.left(), rect.top(), corner, corner },
        { rect.right() - corner, rect.top(), corner, corner },
        { rect.left(), rect.bottom() - corner, corner, corner },
        { rect.right() - corner, rect.bottom() - corner, corner, corner },
    };
    return std::ranges::none_of(corners, [&](const QRectF& square) { return square.intersects(area); });
}

void drawHighlightBox(QPainter& painter, const QRectF& rect)
{
    constexpr double radius = 3, lineWidth = 1.5;
    QColor fill = accent();
    fill.setAlphaF(0.15f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(rect, radius), fill);
    painter.setPen(pen(accent(), lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset, 3 - 0.75 = 2.25, so the stroke's outer edge follows the
    // fill's corners.
    painter.drawPath(roundedRect(insideBorder(rect, lineWidth), radius - lineWidth / 2));
    painter.restore();
}

}
