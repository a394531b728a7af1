#include "render/BackgroundAutoBalance.h"

#include "model/CaptureRects.h"
#include "render/ParallelBands.h"

#include <QSysInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>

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

// A colour to match, with its bytes and tolerances laid out as 16 pixels lie in memory (blue,
// green, red, alpha; alpha is never compared), so that a block is compared byte by byte.
struct Reference {
    QRgb colour;
    int tolerance;
    std::array<std::uint8_t, 64> bytes;
    std::array<std::uint8_t, 64> reach;
};

Reference referenceFor(QRgb colour, int tolerance)
{
    Reference reference { colour, tolerance, {}, {} };
    const std::uint8_t channels[4] = { std::uint8_t(qBlue(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qRed(colour)), 0 };
    const auto reach = std::uint8_t(std::min(tolerance, 255));
    for (std::size_t i = 0; i < reference.bytes.size(); ++i) {
        reference.bytes[i] = channels[i % 4];
        reference.reach[i] = i % 4 == 3 ? 255 : reach;
    }
    return reference;
}

bool matches(QRgb pixel, const Reference& reference) { return matches(pixel, reference.colour, reference.tolerance); }

// Whether every pixel of a block matches. No early exit inside, so the compiler compares the block
// many bytes at a time; the callers stop at the first block that does not match.
constexpr int blockPixels = 64;
static_assert(QSysInfo::ByteOrder == QSysInfo::LittleEndian, "pixels are compared as bytes in memory order");

bool blockMatches(const QRgb* pixels, const Reference& reference)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
    std::uint8_t outside = 0;
    for (std::size_t at = 0; at < blockPixels * 4; at += reference.bytes.size()) {
        for (std::size_t i = 0; i < reference.bytes.size(); ++i) {
            const std::uint8_t p = bytes[at + i], r = reference.bytes[i];
            const std::uint8_t distance = p > r ? p - r : r - p;
            outside |= distance > reference.reach[i] ? 0xff : 0;
        }
    }
    return outside == 0;
}

// How many pixels at the start of a row match, counting no further than `limit`.
int leadingRun(const QRgb* pixels, int limit, const Reference& reference)
{
    int run = 0;
    while (run + blockPixels <= limit && blockMatches(pixels + run, reference))
        run += blockPixels;
    while (run < limit && matches(pixels[run], reference))
        ++run;
    return run;
}

// How many pixels at the end of a row of `width` match, counting no further than `limit`.
int trailingRun(const QRgb* pixels, int width, int limit, const Reference& reference)
{
    int run = 0;
    while (run + blockPixels <= limit && blockMatches(pixels + width - run - blockPixels, reference))
        run += blockPixels;
    while (run < limit && matches(pixels[width - 1 - run], reference))
        ++run;
    return run;
}

// The first row for which `matches` is false, or `count`. The rows are split among the drawing
// workers, each stopping at its first row that differs or once an earlier one was found: a flat
// picture (a bare desktop, all of it margin) is read by every core at once, a busy one hardly at all.
int firstRowNotMatching(int count, const std::function<bool(int)>& matches)
{
    constexpr int rowsPerChunk = 32;
    std::atomic<int> first = count;
    forEachChunk(count, rowsPerChunk, [&](int begin, int end) {
        for (int y = begin; y < end && y < first.load(std::memory_order_relaxed); ++y) {
            if (matches(y))
                continue;
            int seen = first.load(std::memory_order_relaxed);
            while (y < seen && !first.compare_exchange_weak(seen, y, std::memory_order_relaxed)) { }
            return;
        }
    });
    return first.load();
}

}

// Only whole rows are read, each from its start: a column's pixels lie a row apart in memory, and a
// picture that is flat at its edges (a bare desktop) would otherwise be walked column by column.
// A column matches when every row's run from that edge reaches it, so each margin of columns is the
// shortest such run; the rows of the top margin already match the top-left colour throughout.
UniformMargins measureUniformMargins(const QImage& source, int tolerance)
{
    const QImage pixels = comparable(source) ? source : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = pixels.width();
    const int height = pixels.height();
    if (width < 1 || height < 1 || tolerance < 0)
        return {};
    const Reference topLeft = referenceFor(row(pixels, 0)[0], tolerance);
    const Reference topRight = referenceFor(row(pixels, 0)[width - 1], tolerance);
    const Reference bottomLeft = referenceFor(row(pixels, height - 1)[0], tolerance);
    const auto rowMatches = [&](int y, const Reference& reference) { return leadingRun(row(pixels, y), width, reference) == width; };

    UniformMargins margins;
    margins.top = firstRowNotMatching(height, [&](int y) { return rowMatches(y, topLeft); });
    while (margins.top + margins.bottom < height && rowMatches(height - 1 - margins.bottom, bottomLeft))
        ++margins.bottom;
    margins.left = width;
    for (int y = margins.top; y < height && margins.left > 0; ++y)
        margins.left = leadingRun(row(pixels, y), margins.left, topLeft);
    margins.right = width - margins.left;
    for (int y = 0; y < height && margins.right > 0; ++y)
        margins.right = trailingRun(row(pixels, y), width, margins.right, topRight);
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
