#include "render/Pixellate.h"

#include "render/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pixoranda::AnnotationRenderer {

namespace {

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Fills one band of block rows of `out` (whose top-left lies at `covered.topLeft()` in the source).
void averageBlockRows(const QImage& source, int block, const QRect& covered, QImage& out, int firstRow, int endRow)
{
    const int columns = (covered.width() + block - 1) / block;
    std::vector<uint64_t> sums(static_cast<size_t>(columns) * 4);
    const int x0 = covered.left();
    const int x1 = std::min(source.width(), covered.left() + covered.width());
    for (int row = firstRow; row < endRow; ++row) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y0 = covered.top() + row * block;
        const int y1 = std::min(source.height(), y0 + block);
        for (int y = y0; y < y1; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            // Block by block along the row: a run of one block's pixels adds into its own sums.
            for (int column = 0, x = x0; x < x1; ++column) {
                const int end = std::min(x1, x + block);
                uint32_t r = 0, g = 0, b = 0, a = 0;
                for (; x < end; ++x) {
                    const QRgb p = line[x];
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    a += qAlpha(p);
                }
                uint64_t* s = &sums[static_cast<size_t>(column) * 4];
                s[0] += r;
                s[1] += g;
                s[2] += b;
                s[3] += a;
            }
        }
        const int outTop = row * block;
        const int outBottom = std::min(out.height(), outTop + block);
        for (int column = 0; column < columns; ++column) {
            const int bx0 = x0 + column * block;
            const int bx1 = std::min(x1, bx0 + block);
            const uint64_t count = uint64_t(std::max(0, bx1 - bx0)) * uint64_t(std::max(0, y1 - y0));
            const uint64_t* s = &sums[static_cast<size_t>(column) * 4];
            const auto mean = [count](uint64_t v) { return count ? int((v + count / 2) / count) : 0; };
            const QRgb value = qRgba(mean(s[0]), mean(s[1]), mean(s[2]), mean(s[3]));
            const int outLeft = column * block;
            const int outRight = std::min(out.width(), outLeft + block);
            for (int y = outTop; y < outBottom; ++y)
                std::fill_n(reinterpret_cast<QRgb*>(out.scanLine(y)) + outLeft, outRight - outLeft, value);
        }
    }
}
}

int pixellationBlock(double scale)
{
    const double block = std::max(10.0, 10 * scale);
    return std::isfinite(block) ? int(std::lround(block)) : 10;
}

std::optional<QImage> pixellate(const QImage& image, int blockSize)
{
    QRect covered;
    return pixellateRegion(image, blockSize, image.rect(), &covered);
}

std::optional<QImage> pixellateRegion(const QImage& image, int blockSize, const QRect& region, QRect* covered)
{
    if (image.isNull() || blockSize < 1)
        return std::nullopt;
    const QRect inside = region.intersected(image.rect());
    if (inside.isEmpty())
        return std::nullopt;
    const int left = inside.left() / blockSize * blockSize;
    const int top = inside.top() / blockSize * blockSize;
    const int right = std::min(image.width(), (inside.right() / blockSize + 1) * blockSize);
    const int bottom = std::min(image.height(), (inside.bottom() / blockSize + 1) * blockSize);
    const QRect aligned(left, top, right - left, bottom - top);
    const QImage source = premultiplied(image);
    QImage out(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || out.isNull())
        return std::nullopt;

    const int rows = (aligned.height() + blockSize - 1) / blockSize;
    // At least a quarter million pixels for each thread.
    const int rowsPerThread = std::max(1, int((qsizetype(1) << 18) / std::max<qsizetype>(1, qsizetype(aligned.width()) * blockSize)));
    forEachChunk(rows, rowsPerThread,
        [&](int begin, int end) { averageBlockRows(source, blockSize, aligned, out, begin, end); });
    if (covered)
        *covered = aligned;
    return out;
}

namespace {

std::atomic<RegionPixellation> currentRegionPixellation { &pixellateRegion };

}

RegionPixellation regionPixellation() { return currentRegionPixellation.load(std::memory_order_relaxed); }

void setRegionPixellation(RegionPixellation pixellation)
{
    currentRegionPixellation.store(pixellation ? pixellation : &pixellateRegion, std::memory_order_relaxed);
}

QColor opaqueMeanColor(const QImage& image, const QRect& region)
{
    const QRect inside = region.intersected(image.rect());
    const QImage source = premultiplied(image);
    if (inside.isEmpty() || source.isNull())
        return Qt::black;
    uint64_t r = 0, g = 0, b = 0, a = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            a += qAlpha(line[x]);
        }
    }
    if (a == 0)
        return Qt::black;
    // Premultiplied sums over the alpha sum: the colour of the covered pixels, weighted by how much
    // of each is there.
    const auto channel = [a](uint64_t v) { return int(std::min<uint64_t>(255, (v * 255 + a / 2) / a)); };
    return QColor(channel(r), channel(g), channel(b));
}

}
