#include "render/BackgroundAutoBalance.h"

#include "model/CaptureRects.h"

#include <algorithm>
#include <cstdlib>

namespace pixoranda {

namespace {

constexpr int balanceTolerance = 6;

bool matches(QRgb pixel, QRgb reference, int tolerance)
{
    return std::abs(qRed(pixel) - qRed(reference)) <= tolerance && std::abs(qGreen(pixel) - qGreen(reference)) <= tolerance
        && std::abs(qBlue(pixel) - qBlue(reference)) <= tolerance;
}

// Formats whose 32-bit pixels hold premultiplied red, green and blue as they are compared.
bool comparable(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

// The region's pixels, read in place when the picture's format allows: a 5K shot is not copied
// just to look at its edges.
QImage regionPixels(const QImage& image, const QRect& region)
{
    if (comparable(image))
        return QImage(image.constScanLine(region.y()) + qsizetype(region.x()) * 4, region.width(), region.height(),
            image.bytesPerLine(), image.format());
    return image.copy(region).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QRgb* row(const QImage& image, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); }

bool rowMatches(const QImage& image, int y, QRgb reference, int tolerance)
{
    const QRgb* pixels = row(image, y);
    return std::all_of(pixels, pixels + image.width(), [&](QRgb p) { return matches(p, reference, tolerance); });
}

bool columnMatches(const QImage& image, int x, int fromRow, QRgb reference, int tolerance)
{
    for (int y = fromRow; y < image.height(); ++y)
        if (!matches(row(image, y)[x], reference, tolerance))
            return false;
    return true;
}

}

UniformMargins measureUniformMargins(const QImage& source, int tolerance)
{
    const QImage pixels = comparable(source) ? source : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = pixels.width();
    const int height = pixels.height();
    if (width < 1 || height < 1)
        return {};
    const QRgb topLeft = row(pixels, 0)[0];
    const QRgb topRight = row(pixels, 0)[width - 1];
    const QRgb bottomLeft = row(pixels, height - 1)[0];

    UniformMargins margins;
    while (margins.top < height && rowMatches(pixels, margins.top, topLeft, tolerance))
        ++margins.top;
    while (margins.top + margins.bottom < height && rowMatches(pixels, height - 1 - margins.bottom, bottomLeft, tolerance))
        ++margins.bottom;
    while (margins.left < width && columnMatches(pixels, margins.left, 0, topLeft, tolerance))
        ++margins.left;
    while (margins.left + margins.right < width && columnMatches(pixels, width - 1 - margins.right, 0, topRight, tolerance))
        ++margins.right;
    return margins;
}

Rect autoBalancedRegion(const QImage& image, const Rect& region)
{
    const double W = image.width();
    const double H = image.height();
    const Rect bounds(0, 0, W, H);
    const Rect pixels = Rect(W * region.origin.x, H * region.origin.y, W * region.size.width, H * region.size.height)
                            .integral()
                            .intersected(bounds);
    if (pixels.isEmpty() || pixels.width() <= 16 || pixels.height() <= 16)
        return region;

    const QImage sub = regionPixels(image, QRect(int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height())));
    if (sub.isNull())
        return region;

    const int w = sub.width();
    const int h = sub.height();
    const QRgb topLeft = row(sub, 0)[0];
    for (const QRgb corner : { row(sub, 0)[w - 1], row(sub, h - 1)[0], row(sub, h - 1)[w - 1] })
        if (!matches(corner, topLeft, balanceTolerance))
            return region;

    const UniformMargins margins = measureUniformMargins(sub, balanceTolerance);
    const int smallest = std::min({ margins.top, margins.bottom, margins.left, margins.right });
    if (smallest <= 2)
        return region;
    const int target = smallest >= 33 ? smallest : 32;
    auto trim = [&](int margin) { return std::max(0, margin - target); };
    const int top = trim(margins.top);
    const int bottom = trim(margins.bottom);
    const int left = trim(margins.left);
    const int right = trim(margins.right);
    if (std::max({ top, bottom, left, right }) < 3)
        return region;

    const Rect balanced(pixels.minX() + left, pixels.minY() + top, pixels.width() - left - right, pixels.height() - top - bottom);
    if (balanced.width() > 0.3 * pixels.width() && balanced.height() > 0.3 * pixels.height())
        return normalizedRect(balanced, bounds);
    return region;
}

}
