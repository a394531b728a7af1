/*
 * Builds the fonts, rounded paths, inner borders and blurred shadows that widgets paint with. Only
 * paintShadow keeps state: it moves the shape to the origin, makes a byte key of shape, shadow and
 * pixel ratio, and looks that up in a cache. On a miss makeShadow draws a silhouette in device
 * pixels and castShadow turns it into an image with an origin. Both are then drawn with the
 * painter scaled back by the ratio.
 */
#include "settings/BrandDrawing.h"

#include "model/FontCatalog.h"
#include "platform/IdleCaches.h"
#include "platform/PainterRatio.h"
#include "render/ShadowBlur.h"

#include <QDataStream>
#include <QIODevice>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

// Qt widgets resolve point sizes at 96 logical dots per inch on every platform it scales for, so
// a point of the designs is 0.75 of Qt's.
constexpr double qtPointsPerPoint = 72.0 / 96.0;

struct CachedShadow {
    QImage image;
    QPoint origin; // of the image, in device pixels, relative to the shape's top-left corner
};

QByteArray shadowKey(const QPainterPath& shape, const BoxShadow& shadow, double ratio)
{
    // The whole path goes into the key, so two shapes with equal bounds but different corners get
    // separate entries.
    QByteArray key;
    QDataStream stream(&key, QIODevice::WriteOnly);
    stream << shape << shadow.color.rgba() << shadow.radius << shadow.offset << ratio;
    return key;
}

CachedShadow makeShadow(const QPainterPath& shape, const BoxShadow& shadow, double ratio)
{
    const QRectF bounds = shape.boundingRect();
    // Rounding up and adding one pixel leaves room for the antialiased edge: 100.5 points at ratio
    // 1.5 are 150.75 pixels, so the image is 152 wide.
    const QSize size(int(std::ceil(bounds.width() * ratio)) + 1, int(std::ceil(bounds.height() * ratio)) + 1);
    QImage silhouette(size, QImage::Format_ARGB32_Premultiplied);
    silhouette.fill(Qt::transparent);
    {
        QPainter painter(&silhouette);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-bounds.topLeft());
        painter.fillPath(shape, Qt::black);
    }
    CachedShadow cached;
    cached.image = castShadow(silhouette,
        Shadow { shadow.color, Point { shadow.offset.x() * ratio, shadow.offset.y() * ratio }, shadow.radius * ratio },
        &cached.origin);
    return cached;
}

}

QFont brandFont(double size, QFont::Weight weight, double tracking)
{
    // A size of 14 is asked for as 10.5.
    QFont font = systemFont(size * qtPointsPerPoint, weight);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    // Corners may not exceed half the shorter side: radius 12 on a 100 by 20 rectangle becomes 10.
    const double r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    if (r <= 0)
        path.addRect(rect);
    else
        path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect) { return continuousRoundedRect(rect, std::min(rect.width(), rect.height()) / 2); }

double shadowReach(const BoxShadow& shadow)
{
    // 1.5 radii are three standard deviations of the blur. The larger offset counts for every
    // side: radius 8 with offset (0, 3) gives 12 + 3 + 1 = 16.
    return 1.5 * shadow.radius + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y())) + 1;
}

void paintShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow)
{
    if (shadow.color.alpha() == 0 || shape.isEmpty())
        return;
    static QHash<QByteArray, CachedShadow> cache;
    static const IdleCaches::Registration idle([] { cache.clear(); });
    const double ratio = painterDevicePixelRatio(painter);
    const QRectF bounds = shape.boundingRect();
    // Shapes that differ only in where they sit share one picture.
    const QPainterPath placed = shape.translated(-bounds.topLeft());
    const QByteArray key = shadowKey(placed, shadow, ratio);
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        // Emptying happens before the insertion, so the iterator obtained below stays valid. The
        // cache holds at most 257 pictures.
        if (cache.size() > 256)
            cache.clear();
        found = cache.insert(key, makeShadow(placed, shadow, ratio));
    }
    painter.save();
    painter.translate(bounds.topLeft());
    painter.scale(1 / ratio, 1 / ratio);
    painter.drawImage(found->origin, found->image);
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double lineWidth)
{
    if (color.alpha() == 0 || lineWidth <= 0)
        return;
    // A pen is centred on its path, so the path moves in by half the width: for width 2 and radius
    // 12 it runs 1 point inside with radius 11.
    const double half = lineWidth / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, lineWidth));
    painter.drawPath(continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

}
