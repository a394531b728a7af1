/*
 * Finds one colour for the top and one for the bottom of a picture. sampled maps the crop to
 * pixels, draws that region into a small image and hands a band of rows from each end to
 * dominantColor. There the pixels vote by coarse colour, and the winning group is averaged from
 * its exact values.
 */
#include "model/DeviceFrame.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pixoranda {

namespace {

constexpr int bucketCount = 1 << 15;

// Keeps the upper 5 bits of each channel, so keys run from 0 to 32767: (200, 100, 50) gives 25,
// 12, 6 and key 25990.
int bucketOf(QRgb pixel) { return (qRed(pixel) >> 3) << 10 | (qGreen(pixel) >> 3) << 5 | (qBlue(pixel) >> 3); }

}

RGB dominantColor(int firstRow, int endRow, int rowWidth, std::span<const QRgb> pixels)
{
    firstRow = std::max(firstRow, 0);
    if (rowWidth <= 0)
        return RGB::white();
    // The division drops an incomplete last row, so the band stays within the span.
    endRow = std::min<std::int64_t>(endRow, std::int64_t(pixels.size()) / rowWidth);
    if (endRow <= firstRow)
        return RGB::white();
    const std::span<const QRgb> band = pixels.subspan(size_t(firstRow) * rowWidth, size_t(endRow - firstRow) * rowWidth);

    // Counting first and summing only the winner's pixels afterwards keeps the table small
    // (counts only), which is what makes this cheap enough for every edit.
    thread_local std::vector<std::uint32_t> counts(bucketCount);
    int best = -1;
    std::uint32_t bestCount = 0;
    for (const QRgb pixel : band) {
        const int key = bucketOf(pixel);
        // On a tie, the bucket that reached the count first stays the winner.
        if (++counts[key] > bestCount) {
            bestCount = counts[key];
            best = key;
        }
    }
    std::uint64_t red = 0, green = 0, blue = 0;
    for (const QRgb pixel : band) {
        // The table outlives the call and must be all zero for the next one on this thread.
        // Clearing only the buckets in use is cheaper than wiping the whole table.
        counts[bucketOf(pixel)] = 0;
        if (bucketOf(pixel) != best)
            continue;
        red += qRed(pixel);
        green += qGreen(pixel);
        blue += qBlue(pixel);
    }
    const double scale = double(bestCount) * 255;
    return { red / scale, green / scale, blue / scale };
}

DeviceFrame::StatusBarFill DeviceFrame::StatusBarFill::sampled(const QImage& picture, const std::optional<Rect>& crop)
{
    const StatusBarFill white { RGB::white(), RGB::white() };
    const double W = picture.width();
    const double H = picture.height();
    if (picture.isNull())
        return white;
    Rect region(0, 0, W, H);
    // The crop is given in fractions of the picture; the intersection keeps the rounded rectangle
    // inside it.
    if (crop)
        region = Rect(crop->origin.x * W, crop->origin.y * H, crop->size.width * W, crop->size.height * H).integral().intersected(region);
    if (region.isNull() || region.isEmpty() || region.width() < 1 || region.height() < 1)
        return white;

    const int n = int(std::min(std::max(region.width(), 1.0), 160.0));
    const int m = int(std::min(std::max(std::round(region.height() * n / region.width()), 1.0), 2000.0));
    QImage sample(n, m, QImage::Format_ARGB32_Premultiplied);
    if (sample.isNull())
        return white;
    // Transparent parts blend with white, so the pixels read later are opaque colours.
    sample.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&sample);
        painter.drawImage(QRectF(0, 0, n, m), picture, QRectF(region.minX(), region.minY(), region.width(), region.height()));
    }

    // A 1600 × 900 region becomes 160 × 90: the top band is rows 0 to 2, the bottom band rows 82
    // to 89. Each band has at least one row.
    const int topEnd = std::min(m, std::max(1, int(std::ceil(0.03 * m))));
    const int bottomStart = std::max(0, m - std::max(1, int(std::ceil(0.08 * m))));
    const auto* first = reinterpret_cast<const QRgb*>(sample.constBits());
    // A freshly made image has no padding between rows: the bits are n × m pixels in a row.
    const std::span<const QRgb> pixels(first, size_t(n) * m);
    return { dominantColor(0, topEnd, n, pixels), dominantColor(bottomStart, m, n, pixels) };
}

}
