/*
 * Turns part of a picture into flat squares, or into one opaque colour. A region request is
 * widened to whole blocks, the block means not yet known are averaged on several threads and
 * stored in a grid shared between calls, and the output is then filled from that grid alone. The
 * grids sit in a small process-wide list ordered by last use, with one lock for the list and one
 * for each grid. The single-colour path reads the pixels directly and uses no grid. The region
 * function is reached through an atomic pointer that can be swapped while the program runs.
 */
#include "render/Pixellate.h"

#include "render/ParallelBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pixoranda::AnnotationRenderer {

namespace {

// Means are taken on premultiplied channels so that a pixel counts by its alpha; otherwise the
// colour stored in transparent pixels would leak into the block. The result is null if the
// conversion fails, which callers check.
QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The means of the blocks [firstColumn, endColumn) of block row `row` of the picture's grid.
void averageBlocks(const QImage& source, int block, int row, int firstColumn, int endColumn, QRgb* means)
{
    const int columns = endColumn - firstColumn;
    // Four running sums per block, in the order red, green, blue, alpha.
    std::vector<uint64_t> sums(static_cast<size_t>(columns) * 4, 0);
    const int x0 = firstColumn * block;
    const int x1 = std::min(source.width(), endColumn * block);
    const int y0 = row * block;
    const int y1 = std::min(source.height(), y0 + block);
    for (int y = y0; y < y1; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        // Block by block along the row: a run of one block's pixels adds into its own sums.
        for (int column = 0, x = x0; x < x1; ++column) {
            const int end = std::min(x1, x + block);
            // One row of one block is summed in 32 bits and then added to the 64-bit sums; at 255
            // per pixel, 32 bits hold a run of over 16 million pixels.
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
    for (int column = 0; column < columns; ++column) {
        const int bx0 = x0 + column * block;
        const int bx1 = std::min(x1, bx0 + block);
        // Only pixels inside the picture count: with a width of 25 and blocks of 10, the third
        // block spans 20 to 25 and divides by 5 columns, not 10.
        const uint64_t count = uint64_t(std::max(0, bx1 - bx0)) * uint64_t(std::max(0, y1 - y0));
        const uint64_t* s = &sums[static_cast<size_t>(column) * 4];
        // Rounds to the nearest value, so a sum of 7 over 2 pixels gives (7 + 1) / 2 = 4; an empty
        // block gives 0 instead of dividing by zero.
        const auto mean = [count](uint64_t v) { return count ? int((v + count / 2) / count) : 0; };
        means[column] = qRgba(mean(s[0]), mean(s[1]), mean(s[2]), mean(s[3]));
    }
}

// The block means of one picture's grid, worked out as redactions ask for them and kept: the same
// redactions are pixellated again whenever marks near them are drawn again. Blocks are looked up
// and stored under a lock and worked out outside it, so two threads may work out one block at
// once, to the same value.
class BlockGrid {
public:
    // Both divisions round up so that a cut block at the far edge gets its own entry: (25 + 9) /
    // 10 = 3 columns. The initialisers read m_columns and m_means, so those members must stay
    // declared before the ones that use them.
    BlockGrid(QSize size, int block)
        : m_columns((size.width() + block - 1) / block)
        , m_means(size_t(m_columns) * size_t((size.height() + block - 1) / block))
        , m_known(m_means.size(), 0)
    {
    }

    // The block rows of [firstRow, endRow) of which some block in [firstColumn, endColumn) is not known yet.
    std::vector<int> rowsToWorkOut(int firstRow, int endRow, int firstColumn, int endColumn)
    {
        // A row with even one unknown block is listed once and worked out again over the whole
        // column range; known blocks are simply overwritten with equal values.
        std::vector<int> rows;
        const std::lock_guard guard(m_lock);
        for (int row = firstRow; row < endRow; ++row) {
            const auto known = m_known.begin() + index(row, firstColumn);
            if (!std::all_of(known, known + (endColumn - firstColumn), [](char k) { return k != 0; }))
                rows.push_back(row);
        }
        return rows;
    }

    // Means and flags change under the same lock, so no reader sees a block flagged as known
    // before its mean is in place.
    void store(int row, int firstColumn, const std::vector<QRgb>& means)
    {
        const std::lock_guard guard(m_lock);
        std::copy(means.begin(), means.end(), m_means.begin() + index(row, firstColumn));
        std::fill_n(m_known.begin() + index(row, firstColumn), means.size(), 1);
    }

    // The means of blocks [firstColumn, endColumn) of `row`, all known.
    void read(int row, int firstColumn, int endColumn, QRgb* means)
    {
        const std::lock_guard guard(m_lock);
        std::copy_n(m_means.begin() + index(row, firstColumn), endColumn - firstColumn, means);
    }

private:
    // Widened before the multiplication, so a large grid does not overflow int.
    std::ptrdiff_t index(int row, int column) const { return std::ptrdiff_t(row) * m_columns + column; }

    int m_columns;
    std::mutex m_lock;
    std::vector<QRgb> m_means;
    // Kept apart from the means because 0 is a valid mean, that of a fully transparent block.
    std::vector<char> m_known;
};

// The grids of the last few pictures pixellated, by the picture's cache key, size and block size.
class BlockGrids {
public:
    static BlockGrids& shared()
    {
        static BlockGrids* grids = new BlockGrids; // never destroyed: painters may run at exit
        return *grids;
    }

    // Lookup and insertion share one lock, so threads asking for the same picture get the same
    // grid. The shared pointer keeps a grid alive for its caller even if it is dropped from the
    // list meanwhile.
    std::shared_ptr<BlockGrid> grid(const QImage& image, int block)
    {
        const Key key { image.cacheKey(), image.size(), block };
        const std::lock_guard guard(m_lock);
        if (const auto found = std::ranges::find(m_grids, key, &Entry::key); found != m_grids.end()) {
            std::rotate(m_grids.begin(), found, found + 1); // the latest used first
            return m_grids.front().grid;
        }
        // The back holds the grid unused for longest, since each hit moves to the front.
        if (m_grids.size() >= kept)
            m_grids.pop_back();
        m_grids.insert(m_grids.begin(), Entry { key, std::make_shared<BlockGrid>(image.size(), block) });
        return m_grids.front().grid;
    }

private:
    static constexpr std::size_t kept = 4;

    struct Key {
        qint64 cacheKey;
        QSize size;
        int block;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry {
        Key key;
        std::shared_ptr<BlockGrid> grid;
    };

    std::mutex m_lock;
    std::vector<Entry> m_grids;
};

}

// A scale of 1.25 gives 12.5, rounded to 13; scales below 1 stay at 10, as does a scale that is
// not finite.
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
    // Widens to block edges: with blocks of 10, columns 23 to 37 become left 20 and right (37 / 10
    // + 1) * 10 = 40. QRect's right and bottom are inclusive, hence the + 1, while the values here
    // are exclusive and cut at the picture's edge.
    const int left = inside.left() / blockSize * blockSize;
    const int top = inside.top() / blockSize * blockSize;
    const int right = std::min(image.width(), (inside.right() / blockSize + 1) * blockSize);
    const int bottom = std::min(image.height(), (inside.bottom() / blockSize + 1) * blockSize);
    const QRect aligned(left, top, right - left, bottom - top);
    QImage out(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return std::nullopt;

    const int firstRow = top / blockSize, endRow = (bottom + blockSize - 1) / blockSize;
    const int firstColumn = left / blockSize, endColumn = (right + blockSize - 1) / blockSize;
    // Keyed by the caller's image, not the converted copy, which would have a new cache key each
    // time and never be found again.
    const std::shared_ptr<BlockGrid> grid = BlockGrids::shared().grid(image, blockSize);
    const std::vector<int> missing = grid->rowsToWorkOut(firstRow, endRow, firstColumn, endColumn);
    if (!missing.empty()) {
        const QImage source = premultiplied(image);
        if (source.isNull())
            return std::nullopt;
        // At least a quarter million pixels for each thread.
        const int rowsPerThread = std::max(1,
            int((qsizetype(1) << 18) / std::max<qsizetype>(1, qsizetype(aligned.width()) * blockSize)));
        // Each chunk has its own buffer and its own rows. The call returns once all chunks are
        // done, so every block read below is known.
        forEachChunk(int(missing.size()), rowsPerThread, [&](int begin, int end) {
            std::vector<QRgb> means(size_t(endColumn - firstColumn));
            for (int i = begin; i < end; ++i) {
                averageBlocks(source, blockSize, missing[size_t(i)], firstColumn, endColumn, means.data());
                grid->store(missing[size_t(i)], firstColumn, means);
            }
        });
    }
    std::vector<QRgb> means(size_t(endColumn - firstColumn));
    for (int row = firstRow; row < endRow; ++row) {
        grid->read(row, firstColumn, endColumn, means.data());
        // Output rows count from the aligned rectangle's top, not the picture's.
        const int outTop = (row - firstRow) * blockSize;
        const int outBottom = std::min(out.height(), outTop + blockSize);
        for (int y = outTop; y < outBottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int column = 0; column < endColumn - firstColumn; ++column) {
                const int outLeft = column * blockSize;
                std::fill_n(line + outLeft, std::min(out.width(), outLeft + blockSize) - outLeft, means[size_t(column)]);
            }
        }
    }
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
    // Null is never stored, so what regionPixellation returns can be called unchecked. Relaxed
    // order is enough because the pointer publishes no other data.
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
    // A wholly transparent region has no colour to weigh, and the division below needs a nonzero
    // sum.
    if (a == 0)
        return Qt::black;
    // Premultiplied sums over the alpha sum: the colour of the covered pixels, weighted by how much
    // of each is there.
    const auto channel = [a](uint64_t v) { return int(std::min<uint64_t>(255, (v * 255 + a / 2) / a)); };
    // A pixel with red 200 at full alpha beside a transparent one gives 200 * 255 / 255 = 200, not
    // 100. QColor's alpha defaults to 255, which makes the result opaque.
    return QColor(channel(r), channel(g), channel(b));
}

}
