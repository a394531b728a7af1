#include "render/WindowCornerFill.h"

#include <QColorSpace>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace pixoranda::AnnotationRenderer {

namespace {

struct Corner {
    bool left;
    bool top;
};

constexpr std::array<Corner, 4> corners { { { true, true }, { false, true }, { true, false }, { false, false } } };

// The opaque colour of the stored (premultiplied) bytes: a half-transparent sample gives a darker fill.
QColor storedColor(const QImage& bitmap, int x, int y)
{
    const QRgb pixel = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y))[x];
    return QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

QColor sampleColor(const QImage& bitmap, const Rect& rect, int inset, Corner corner)
{
    const int x0 = int(rect.minX()), x1 = int(rect.maxX()) - 1;
    const int y0 = int(rect.minY()), y1 = int(rect.maxY()) - 1;
    const int x = std::clamp(corner.left ? x0 + inset : x1 - inset, 0, bitmap.width() - 1);
    const int y = std::clamp(corner.top ? y0 + 3 : y1 - 3, 0, bitmap.height() - 1);
    return storedColor(bitmap, x, y);
}

// The part of the (r + 1)-square at the corner that lies outside the circle of radius r − 0.5
// centred r pixels in from both edges.
QPainterPath cornerOutside(const Rect& rect, double r, Corner corner)
{
    const double px = corner.left ? rect.minX() : rect.maxX();
    const double py = corner.top ? rect.minY() : rect.maxY();
    const double sx = corner.left ? 1 : -1;
    const double sy = corner.top ? 1 : -1;
    const double e = r + 1;

    QPainterPath square;
    square.addRect(QRectF(std::min(px, px + sx * e), std::min(py, py + sy * e), e, e));
    QPainterPath circle;
    circle.addEllipse(QPointF(px + sx * r, py + sy * r), r - 0.5, r - 0.5);
    return square.subtracted(circle);
}

}

std::optional<QImage> fillWindowCorners(const QImage& image, std::optional<Rect> rect, double radius)
{
    const Rect bounds { 0, 0, double(image.width()), double(image.height()) };
    const Rect area = rect.value_or(bounds).integral().intersected(bounds);
    if (image.isNull() || area.isEmpty())
        return image;
    const double r = std::min({ radius, area.width() / 2, area.height() / 2 });
    if (!(r >= 1))
        return image;

    QImage bitmap(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.setColorSpace(QColorSpace::SRgb);
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
    }

    // Every sample is taken before any corner is painted, so a small rectangle whose samples fall
    // into another corner's square still reads the original pixels.
    const int inset = int(std::round(r)) + 2;
    std::array<QColor, 4> colors;
    for (size_t i = 0; i < corners.size(); ++i)
        colors[i] = sampleColor(bitmap, area, inset, corners[i]);

    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < corners.size(); ++i)
        painter.fillPath(cornerOutside(area, r, corners[i]), colors[i]);
    painter.end();
    return bitmap;
}

}
