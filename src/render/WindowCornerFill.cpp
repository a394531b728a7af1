/*
 * Paints over the corners of a rectangle in an image with the colour found just inside each one.
 * fillOf turns the caller's rectangle and radius into a clipped area, a usable radius and a
 * sampling inset, or nothing when there is no work, and the public functions all start from it.
 * The painting itself happens in fillWindowCornersInPlace; fillWindowCorners only prepares a copy
 * for it. windowCornerAreas predicts which pixels that painting reads and writes, so its geometry
 * has to change together with sampleColor and cornerOutside.
 */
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

// This order is shared with WindowCornerSet and with the result of windowCornerAreas, which are
// both indexed by position here.
constexpr std::array<Corner, 4> corners { { { true, true }, { false, true }, { true, false }, { false, false } } };

// The opaque colour of the stored (premultiplied) bytes: a half-transparent sample gives a darker fill.
QColor storedColor(const QImage& bitmap, int x, int y)
{
    // Reads the row as 32-bit pixels, which holds because fillWindowCornersInPlace turns away
    // other formats before sampling.
    const QRgb pixel = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y))[x];
    return QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

QColor sampleColor(const QImage& bitmap, const Rect& rect, int inset, Corner corner)
{
    // maxX is one past the last pixel, hence the − 1. For an area 200 wide with inset 14 the
    // samples are at x 14 and 185, beyond the curve. The clamp matters for tiny images: 4 pixels
    // wide with inset 4 would read x 4, and reads 3.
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
    // The minimum finds the left or top edge on either side: at a right edge of 200 with r 12, e
    // is 13 and the square starts at 187.
    square.addRect(QRectF(std::min(px, px + sx * e), std::min(py, py + sy * e), e, e));
    QPainterPath circle;
    circle.addEllipse(QPointF(px + sx * r, py + sy * r), r - 0.5, r - 0.5);
    return square.subtracted(circle);
}

}

namespace {

struct Fill {
    Rect area;
    double r = 0;
    int inset = 0;
};

std::optional<Fill> fillOf(QSize imageSize, std::optional<Rect> rect, double radius)
{
    const Rect bounds { 0, 0, double(imageSize.width()), double(imageSize.height()) };
    const Rect area = rect.value_or(bounds).integral().intersected(bounds);
    if (imageSize.isEmpty() || area.isNull() || area.isEmpty())
        return std::nullopt;
    // Half the shorter side is the limit, so opposite corners cannot claim more than the area has.
    // The negated test below also turns away a NaN radius.
    const double r = std::min({ radius, area.width() / 2, area.height() / 2 });
    if (!(r >= 1))
        return std::nullopt;
    return Fill { area, r, int(std::round(r)) + 2 };
}

}

std::array<QRect, 4> windowCornerAreas(QSize imageSize, std::optional<Rect> rect, double radius)
{
    std::array<QRect, 4> areas {};
    const std::optional<Fill> fill = fillOf(imageSize, rect, radius);
    if (!fill)
        return areas;
    // With an area of 200 by 100 at the origin and r 12, side is 14 and the top-left square covers
    // −1 to 12. United with the sample at (14, 3) and clipped to the image, it is 15 by 13 pixels.
    const int side = int(std::ceil(fill->r)) + 2; // the painted square with its antialiased edge
    const int x0 = int(fill->area.minX()), x1 = int(fill->area.maxX());
    const int y0 = int(fill->area.minY()), y1 = int(fill->area.maxY());
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner corner = corners[i];
        const QRect square(corner.left ? x0 - 1 : x1 - side + 1, corner.top ? y0 - 1 : y1 - side + 1, side, side);
        const int sx = std::clamp(corner.left ? x0 + fill->inset : x1 - 1 - fill->inset, 0, imageSize.width() - 1);
        const int sy = std::clamp(corner.top ? y0 + 3 : y1 - 1 - 3, 0, imageSize.height() - 1);
        areas[i] = square.united(QRect(sx, sy, 1, 1)).intersected(QRect(QPoint(), imageSize));
    }
    return areas;
}

bool fillWindowCornersInPlace(QImage& image, std::optional<Rect> rect, double radius, WindowCornerSet chosen)
{
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const std::optional<Fill> fill = fillOf(image.size(), rect, radius);
    // Nothing to fill still counts as success; false is kept for an image that cannot be painted.
    if (!fill)
        return true;
    // Every sample is taken before any corner is painted, so a small rectangle whose samples fall
    // into another corner's square still reads the original pixels.
    std::array<QColor, 4> colors;
    for (size_t i = 0; i < corners.size(); ++i)
        colors[i] = sampleColor(image, fill->area, fill->inset, corners[i]);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < corners.size(); ++i)
        if (chosen[i])
            painter.fillPath(cornerOutside(fill->area, fill->r, corners[i]), colors[i]);
    return true;
}

std::optional<QImage> fillWindowCorners(const QImage& image, std::optional<Rect> rect, double radius)
{
    if (!fillOf(image.size(), rect, radius))
        return image;
    QImage bitmap(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.setColorSpace(QColorSpace::SRgb);
    bitmap.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the fill opens its own, since an image takes
        // one painter at a time.
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, image);
    }
    fillWindowCornersInPlace(bitmap, rect, radius);
    return bitmap;
}

}
