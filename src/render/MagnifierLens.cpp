#include "render/MagnifierLens.h"

#include "model/QtConversions.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

namespace {

Rect unitToPixels(const Rect& unit, double width, double height)
{
    const Rect u = unit.standardized();
    return { u.minX() * width, u.minY() * height, u.width() * width, u.height() * height };
}

// The spot that is enlarged: `source`, or the middle half of the frame without one.
Rect spotRect(const Annotation& mark)
{
    return mark.source.value_or(mark.frame.insetBy(mark.frame.width() / 4, mark.frame.height() / 4));
}

// The lens: the frame, centred on the spot for a lens placed over it.
Rect lensRect(const Annotation& mark)
{
    if (!mark.isInPlaceMagnifier())
        return mark.frame;
    const Rect frame = mark.frame.standardized();
    const Point centre = spotRect(mark).center();
    return { centre.x - frame.width() / 2, centre.y - frame.height() / 2, frame.width(), frame.height() };
}

}

void drawMagnifier(const Annotation& mark, const QImage& backdrop, QPainter& painter, double width, double height,
    double scale)
{
    const Rect lens = unitToPixels(lensRect(mark), width, height);
    if (lens.width() < 1 || lens.height() < 1)
        return;
    const QRectF lensQt = toQt(lens);
    QPainterPath outline;
    outline.addEllipse(lensQt);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Rect spot = unitToPixels(spotRect(mark), width, height);
    const QRectF source = toQt(spot).intersected(QRectF(backdrop.rect()));
    if (!backdrop.isNull() && source.width() > 0 && source.height() > 0) {
        // The part of the spot inside the backdrop lands where it would if the whole spot were there.
        const double zx = lens.width() / spot.width();
        const double zy = lens.height() / spot.height();
        const QRectF target(lens.minX() + (source.x() - spot.minX()) * zx, lens.minY() + (source.y() - spot.minY()) * zy,
            source.width() * zx, source.height() * zy);
        painter.save();
        painter.setClipPath(outline, Qt::IntersectClip);
        painter.drawImage(target, backdrop, source);
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3 * scale));
    painter.drawEllipse(lensQt.adjusted(1.5 * scale, 1.5 * scale, -1.5 * scale, -1.5 * scale));
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1 * scale));
    painter.drawEllipse(lensQt);
    painter.restore();
}

Rect magnifierBackdropRegion(const Annotation& mark, double width, double height, double /*scale*/)
{
    return unitToPixels(spotRect(mark), width, height).integral();
}

}
