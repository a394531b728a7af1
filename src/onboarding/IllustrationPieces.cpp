/*
 * Draws the small pieces that the onboarding scenes are put together from, along with their
 * easing, text and caching helpers. The paint methods save and restore the painter, so a scene's
 * pen, brush and opacity survive a call. Shadows are painted first and the shape over them;
 * paintedArea computes how far a shape and its shadow reach, for scenes that report their moving
 * parts. Two things are kept between calls: the pointer's outlines per size, and each
 * CachedLayer's image.
 */
#include "onboarding/IllustrationPieces.h"

#include "settings/BrandColors.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

// Used by both paint and reach, so a changed shadow also changes the reported area.
const BoxShadow pointerShadow { QColor(0, 0, 0, 77), 1.5, { 0, 2 } };
const BoxShadow badgeShadow { QColor(0, 0, 0, 64), 3, { 0, 2 } };

// The corners are given on a grid 24 wide and 30 high, with the tip at (3, 2); `s` is the number
// of points per grid unit. At size 22 the tip lies about 2.75 points right of and 1.83 below the
// corner passed to paint.
QPainterPath pointerPath(double s)
{
    QPainterPath path;
    path.moveTo(3 * s, 2 * s);
    for (const QPointF& corner : { QPointF(3, 24), QPointF(9, 18.5), QPointF(13, 27), QPointF(17, 25.2), QPointF(13, 17), QPointF(21, 17) })
        path.lineTo(corner * s);
    path.closeSubpath();
    return path;
}

struct PointerShapes {
    QPainterPath arrow;
    QPainterPath rim; // the white stroke around it
    // Rim and arrow joined, so that the shadow is cast by one solid shape.
    QPainterPath silhouette;
};

// Builds the outlines once per size, since stroking and uniting paths is costly. Entries are never
// removed, so this suits a few fixed sizes. Use the returned reference at once: a later insert may
// move the hash's values.
const PointerShapes& pointerShapes(double size)
{
    static QHash<double, PointerShapes> shapes;
    auto found = shapes.constFind(size);
    if (found != shapes.constEnd())
        return *found;
    const double s = size / 24;
    PointerShapes made;
    made.arrow = pointerPath(s);
    QPainterPathStroker stroker;
    // The stroke is centred on the outline, so one grid unit lies outside the arrow and one
    // inside. Painting the arrow after the rim covers the inner half.
    stroker.setWidth(2 * s);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    made.rim = stroker.createStroke(made.arrow);
    made.silhouette = made.rim.united(made.arrow);
    return *shapes.insert(size, made);
}

}

// `length` must be above 0, as it divides. A quarter of the way through, t = 0.25 gives 0.0625 ×
// 2.5 = 0.156; the slope is 0 at both ends, so motions start and stop softly.
double easedStep(double phase, double start, double length)
{
    const double t = std::clamp((phase - start) / length, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

QRectF paintedArea(const QRectF& shape, const BoxShadow& shadow)
{
    // The blur reaches 1.5 × its radius past the shape; a few points more cover the rounding of
    // the shadow's picture to whole pixels at any ratio.
    const double blur = 1.5 * shadow.radius + 3;
    // For a 22-point badge at (0, 0), the blur is 1.5 × 3 + 3 = 7.5 and the offset 2 down, so the
    // shadow spans (−7.5, −5.5) to (29.5, 31.5). The union keeps the shape itself covered when an
    // offset is larger than the blur.
    const QRectF cast = shape.translated(shadow.offset).adjusted(-blur, -blur, blur, blur);
    return shape | cast;
}

QRectF Pointer::reach(QPointF topLeft) const
{
    // The rim lies within the frame: the arrow keeps a margin of at least one rim width.
    return paintedArea(QRectF(topLeft, frame()), pointerShadow);
}

QRectF StepBadge::reach(QPointF topLeft) { return paintedArea(QRectF(topLeft, frame()), badgeShadow); }

void Pointer::paint(QPainter& painter, QPointF topLeft) const
{
    const PointerShapes& shapes = pointerShapes(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    paintShadow(painter, shapes.silhouette, pointerShadow);
    painter.fillPath(shapes.rim, Qt::white);
    painter.fillPath(shapes.arrow, QColor(17, 17, 17));
    painter.restore();
}

void StepBadge::paint(QPainter& painter, QPointF topLeft) const
{
    const QRectF disc(topLeft, frame());
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, circle, badgeShadow);
    painter.fillPath(circle, brandBlue());
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the ring stays inside the disc and within what reach
    // reports.
    painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
    painter.restore();
    drawText(painter, disc, QString::number(number), brandFont(12, QFont::Bold), Qt::white);
}

// `offeredWidth` counts only when the bar has no width of its own; otherwise callers may pass 0.
void Bar::paint(QPainter& painter, QPointF topLeft, double offeredWidth) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(topLeft, frame(offeredWidth)), height / 2), color);
    painter.restore();
}

void TrafficDots::paint(QPainter& painter, QPointF topLeft) const
{
    static const QColor colors[] = { QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64) };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(colors[i]);
        painter.drawEllipse(QRectF(topLeft.x() + i * (size + spacing()), topLeft.y(), size, size));
    }
    painter.restore();
}

void ObCard::paint(QPainter& painter, const QRectF& rect) const
{
    const QPainterPath card = continuousRoundedRect(rect, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, card, { withOpacity(brandInk(), 0.12), 20, { 0, 18 } });
    paintShadow(painter, card, { withOpacity(brandInk(), 0.06), 3, { 0, 2 } });
    painter.fillPath(card, Qt::white);
    painter.restore();
}

QSizeF KeyCap::frame() const
{
    // A single glyph sits in the 18-point square; a word gets a little room at its ends.
    const double text = textWidth(key, brandFont(11, QFont::DemiBold));
    // key.size() counts UTF-16 units. A word measuring 25 points gets a cap of 33, while a single
    // glyph of 12 stays in the 18-point square.
    return { std::max(18.0, key.size() > 1 ? text + 8 : text), 18 };
}

void KeyCap::paint(QPainter& painter, QPointF topLeft, const QColor& ink) const
{
    const QRectF cap(topLeft, frame());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(cap, 5), QColor(242, 242, 244));
    painter.restore();
    drawText(painter, cap, key, brandFont(11, QFont::DemiBold), ink);
}

double textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

void drawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Text wider than `rect` runs past its edges instead of being wrapped or cut, so a small
    // rounding difference from textWidth loses no part of a letter.
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine | Qt::TextDontClip, text);
    painter.restore();
}

// Redraws the image only when it is empty or the scale or area has changed. `draw` itself is not
// compared, so a caller whose content changes must call clear first.
void CachedLayer::paint(QPainter& painter, const QRectF& area, const std::function<void(QPainter&)>& draw)
{
    // Device pixels per scene point, read from the transform's first row so that a rotation
    // doesn't change it. One factor serves both directions, so the painter's scaling has to be
    // uniform.
    const double scale = std::hypot(painter.deviceTransform().m11(), painter.deviceTransform().m12());
    if (m_image.isNull() || m_scale != scale || m_area != area) {
        // Rounded up so that the last partial pixel is kept: 390 × 200 points at 1.25 give 488 ×
        // 250 pixels.
        const QSize pixels(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        // Has to be set before the painter opens on the image; it lets `draw` and the final
        // drawImage work in points.
        m_image.setDevicePixelRatio(scale);
        QPainter layer(&m_image);
        layer.setRenderHint(QPainter::Antialiasing);
        // Puts the area's corner on the image's first pixel, so `draw` can use the scene's own
        // coordinates, negative ones included.
        layer.translate(-area.topLeft());
        draw(layer);
        m_scale = scale;
        m_area = area;
    }
    painter.drawImage(area.topLeft(), m_image);
}

}
