/*
 * Draws a rounded rectangle's shadow from a cached bitmap made at the painter's pixel ratio. A
 * miss renders an opaque black shape, casts its shadow and stores the image with its origin; a hit
 * goes straight to drawing. Style lengths are in points while cached images and origins are in
 * device pixels, so values are multiplied by the ratio on the way in and divided by it on the way
 * out.
 */
#include "controls/SoftShadow.h"

#include "platform/PainterRatio.h"
#include "render/ShadowBlur.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace pixoranda::SoftShadow {

namespace {

struct CachedShadow {
    QImage image;
    QPoint origin; // device pixels from the shape's top-left corner
};

CachedShadow makeShadow(QSize pixels, double cornerPixels, const Style& style, double ratio)
{
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner scope ends the painter before castShadow reads the image.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(), QSizeF(pixels)), cornerPixels, cornerPixels);
        painter.fillPath(path, Qt::black);
    }
    const Shadow shadow { style.color, { style.offset.x() * ratio, style.offset.y() * ratio }, style.radius * ratio };
    CachedShadow cached;
    cached.image = castShadow(shape, shadow, &cached.origin);
    return cached;
}

}

int reach(const Style& style)
{
    // The blur spreads about three standard deviations (half the radius each) past the shape.
    const double spread = 1.5 * style.radius;
    // With radius 12 and offset (0, 4) this is 18 + 4 = 22. The larger offset component counts for
    // all sides, so one margin covers each of them.
    return int(std::ceil(spread + std::max(std::abs(style.offset.x()), std::abs(style.offset.y()))));
}

void paint(QPainter& painter, const QRectF& shape, double cornerRadius, const Style& style)
{
    if (shape.isEmpty() || style.color.alpha() == 0)
        return;
    const double ratio = painterDevicePixelRatio(painter);
    const QSize pixels(int(std::lround(shape.width() * ratio)), int(std::lround(shape.height() * ratio)));
    // The position is left out of the key, so equal shapes share an image wherever they stand.
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6,%7/%8")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(cornerRadius)
                            .arg(style.color.rgba(), 0, 16)
                            .arg(style.radius)
                            .arg(style.offset.x())
                            .arg(style.offset.y())
                            .arg(ratio);
    static QHash<QString, CachedShadow> cache; // GUI thread only
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Tested before the insert, so the table holds at most 65 shadows. Clearing invalidates
        // the iterator, which the insert below replaces.
        if (cache.size() > 64)
            cache.clear();
        // The corner is capped at half the height: radius 20 at ratio 1 on a shape 30 pixels high
        // becomes 15.
        found = cache.insert(key, makeShadow(pixels, std::min(cornerRadius * ratio, pixels.height() / 2.0), style, ratio));
    }
    const QPointF topLeft = shape.topLeft() + QPointF(found->origin) / ratio;
    painter.drawImage(QRectF(topLeft, QSizeF(found->image.size()) / ratio), found->image);
}

}
