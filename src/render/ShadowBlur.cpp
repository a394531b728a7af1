#include "render/ShadowBlur.h"

#include "platform/Bitmap.h"
#include "render/ParallelBands.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixoranda {

namespace {

// A thread costs tens of microseconds to start: at least this many pixels for each.
constexpr qsizetype pixelsPerThread = 1 << 18;

// Runs body(begin, end) over [0, count) lines of a job of `pixels` pixels on the machine's cores.
void parallelRanges(int count, qsizetype pixels, const std::function<void(int, int)>& body)
{
    const qsizetype perLine = std::max<qsizetype>(1, pixels / std::max(1, count));
    forEachChunk(count, int(std::max<qsizetype>(16, pixelsPerThread / perLine)), body);
}

// Widths of the three boxes whose succession approximates a Gaussian of standard deviation sigma.
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> radii {};
    for (int i = 0; i < n; ++i)
        radii[size_t(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of `length` samples; outside the line counts as 0.
void boxLine(const uint8_t* in, uint8_t* out, int length, int radius)
{
    const uint32_t window = uint32_t(2 * radius + 1);
    const uint32_t reciprocal = (uint32_t(1) << 24) / window;
    const auto mean = [reciprocal](uint32_t sum) { return uint8_t((sum * reciprocal + (uint32_t(1) << 23)) >> 24); };
    uint32_t sum = 0;
    for (int i = 0; i < std::min(radius, length); ++i)
        sum += in[i];
    // The window enters the line, slides along it, and leaves it; only the middle part, where it
    // both takes and drops a sample, runs for most of the line.
    const int entering = std::min(length, radius + 1);
    int i = 0;
    for (; i < entering; ++i) {
        if (i + radius < length)
            sum += in[i + radius];
        out[i] = mean(sum);
    }
    for (; i + radius < length; ++i) {
        sum += in[i + radius];
        sum -= in[i - radius - 1];
        out[i] = mean(sum);
    }
    for (; i < length; ++i) {
        sum -= in[i - radius - 1];
        out[i] = mean(sum);
    }
}

void blurRows(QImage& mask, const std::array<int, 3>& radii)
{
    const int width = mask.width();
    uint8_t* bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    parallelRanges(mask.height(), qsizetype(width) * mask.height(), [&](int begin, int end) {
        std::vector<uint8_t> a(static_cast<size_t>(width)), b(static_cast<size_t>(width));
        for (int y = begin; y < end; ++y) {
            uint8_t* row = bits + y * stride;
            boxLine(row, a.data(), width, radii[0]);
            boxLine(a.data(), b.data(), width, radii[1]);
            boxLine(b.data(), row, width, radii[2]);
        }
    });
}

// A vertical box pass, column strips in parallel, each walking down the rows so memory is read in
// order; `in` and `out` are distinct images of the same size.
void boxColumns(const QImage& in, QImage& out, int radius)
{
    const int width = in.width();
    const int height = in.height();
    const uint32_t window = uint32_t(2 * radius + 1);
    const uint32_t reciprocal = (uint32_t(1) << 24) / window;
    const uint8_t* source = in.constBits();
    const qsizetype inStride = in.bytesPerLine();
    uint8_t* target = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    parallelRanges(width, qsizetype(width) * height, [&](int begin, int end) {
        const int span = end - begin;
        std::vector<uint32_t> storage(static_cast<size_t>(span), 0);
        uint32_t* sums = storage.data();
        for (int y = 0; y < std::min(radius, height); ++y) {
            const uint8_t* row = source + y * inStride + begin;
            for (int x = 0; x < span; ++x)
                sums[x] += row[x];
        }
        for (int y = 0; y < height; ++y) {
            if (y + radius < height) {
                const uint8_t* add = source + (y + radius) * inStride + begin;
                for (int x = 0; x < span; ++x)
                    sums[x] += add[x];
            }
            uint8_t* line = target + y * outStride + begin;
            for (int x = 0; x < span; ++x)
                line[x] = uint8_t((sums[x] * reciprocal + (uint32_t(1) << 23)) >> 24);
            if (y - radius >= 0) {
                const uint8_t* remove = source + (y - radius) * inStride + begin;
                for (int x = 0; x < span; ++x)
                    sums[x] -= remove[x];
            }
        }
    });
}

void blurFullResolution(QImage& mask, double sigma)
{
    const std::array<int, 3> radii = boxRadii(sigma);
    blurRows(mask, radii);
    QImage scratch(mask.size(), QImage::Format_Alpha8);
    if (scratch.isNull())
        return;
    boxColumns(mask, scratch, radii[0]);
    boxColumns(scratch, mask, radii[1]);
    boxColumns(mask, scratch, radii[2]);
    std::swap(mask, scratch);
}

// The reduction a blur of standard deviation sigma is made at: a box of a few pixels on a shrunk
// mask is indistinguishable from the full blur once the result is enlarged smoothly, and costs a
// fraction of it. 1 for blurs that are cheap in full and masks too small to shrink.
int reductionFactor(double sigma, QSize mask)
{
    const int factor = sigma >= 8 ? std::min(int(sigma / 4), 16) : 1;
    return mask.width() < 2 * factor || mask.height() < 2 * factor ? 1 : factor;
}

// What is left to blur at the reduced size: averaging the blocks and enlarging bilinearly blur by
// themselves (variances of 1/12 and 1/6 of a small pixel squared).
double remainingSigma(double sigma, int factor)
{
    const double shrunk = sigma / factor;
    return std::sqrt(std::max(0.25, shrunk * shrunk - 0.25));
}

// Mean of each factor × factor block of a mask of `size` whose rows `row(y, buffer)` writes (partial
// blocks at the far edges averaged over what they hold). Reading the rows through a function lets a
// shadow shrink a picture's alpha without making a full-size mask first.
template <typename RowSource>
QImage shrink(QSize size, int factor, RowSource row)
{
    const int width = (size.width() + factor - 1) / factor;
    const int height = (size.height() + factor - 1) / factor;
    QImage small(width, height, QImage::Format_Alpha8);
    if (small.isNull())
        return small;
    const int fullWidth = size.width();
    const int fullHeight = size.height();
    uint8_t* target = small.bits();
    const qsizetype outStride = small.bytesPerLine();
    parallelRanges(height, qsizetype(fullWidth) * fullHeight, [&](int begin, int end) {
        // The block's rows are added up column by column first, a loop the compiler vectorises;
        // only the columns' sums are then added up across each block.
        std::vector<uint32_t> storage(static_cast<size_t>(fullWidth));
        std::vector<uint8_t> line(static_cast<size_t>(fullWidth));
        uint32_t* columns = storage.data();
        for (int y = begin; y < end; ++y) {
            std::fill_n(columns, fullWidth, 0);
            const int y0 = y * factor;
            const int y1 = std::min(fullHeight, y0 + factor);
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* __restrict values = row(sy, line.data());
                uint32_t* __restrict sums = columns;
                const int width = fullWidth;
                for (int x = 0; x < width; ++x)
                    sums[x] += values[x];
            }
            uint8_t* out = target + y * outStride;
            for (int bx = 0, x = 0; bx < width; ++bx) {
                const int x0 = x;
                const int stop = std::min(fullWidth, x0 + factor);
                uint32_t sum = 0;
                for (; x < stop; ++x)
                    sum += columns[x];
                const int count = (stop - x0) * (y1 - y0);
                out[bx] = uint8_t((sum + uint32_t(count / 2)) / uint32_t(count));
            }
        }
    });
    return small;
}

// Bilinear enlargement of `small` back to `size`, sample centres aligned; each enlarged row goes to
// `sink(y, values)`, so a shadow can tint it on the way out. Separable: the small rows are widened
// once each (in 8.8 fixed point), and every output row is then a plain blend of two widened rows.
template <typename RowSink>
void enlarge(const QImage& small, QSize size, int factor, RowSink sink)
{
    const int sw = small.width();
    const int sh = small.height();
    const int fullWidth = size.width();
    std::vector<int> x0(static_cast<size_t>(fullWidth)), x1(static_cast<size_t>(fullWidth));
    std::vector<uint16_t> fx(static_cast<size_t>(fullWidth));
    for (int x = 0; x < fullWidth; ++x) {
        const double s = std::clamp((x + 0.5) / factor - 0.5, 0.0, double(sw - 1));
        x0[size_t(x)] = int(s);
        x1[size_t(x)] = std::min(sw - 1, int(s) + 1);
        fx[size_t(x)] = uint16_t(std::lround((s - int(s)) * 256));
    }
    const uint8_t* source = small.constBits();
    const qsizetype inStride = small.bytesPerLine();
    const auto widen = [&](int row, uint16_t* out) {
        const uint8_t* in = source + row * inStride;
        for (int x = 0; x < fullWidth; ++x)
            out[x] = uint16_t(in[x0[size_t(x)]] * (256 - fx[size_t(x)]) + in[x1[size_t(x)]] * fx[size_t(x)]);
    };
    parallelRanges(size.height(), qsizetype(fullWidth) * size.height(), [&](int begin, int end) {
        std::vector<uint16_t> topRow(static_cast<size_t>(fullWidth)), bottomRow(static_cast<size_t>(fullWidth));
        std::vector<uint8_t> line(static_cast<size_t>(fullWidth));
        int topIndex = -1, bottomIndex = -1;
        for (int y = begin; y < end; ++y) {
            const double s = std::clamp((y + 0.5) / factor - 0.5, 0.0, double(sh - 1));
            const int t = int(s);
            const int b = std::min(sh - 1, t + 1);
            if (t != topIndex) {
                if (t == bottomIndex)
                    std::swap(topRow, bottomRow);
                else
                    widen(t, topRow.data());
                topIndex = t;
            }
            if (b != bottomIndex || bottomIndex == topIndex) {
                widen(b, bottomRow.data());
                bottomIndex = b;
            }
            const uint32_t fy = uint32_t(std::lround((s - t) * 256));
            const uint16_t* __restrict top = topRow.data();
            const uint16_t* __restrict bottom = bottomRow.data();
            uint8_t* __restrict out = line.data();
            const int width = fullWidth; // a local, for the same reason as in castShadow's rows
            for (int x = 0; x < width; ++x)
                out[x] = uint8_t((top[x] * (256 - fy) + bottom[x] * fy + (1u << 15)) >> 16);
            sink(y, out);
        }
    });
}

// Alpha values tinted with a colour, as premultiplied pixels, by table.
class Tint {
public:
    explicit Tint(const QColor& colour)
    {
        const QRgb rgba = colour.rgba();
        const uint32_t a = uint32_t(qAlpha(rgba));
        const uint32_t r = uint32_t(qRed(rgba)) * a;
        const uint32_t g = uint32_t(qGreen(rgba)) * a;
        const uint32_t b = uint32_t(qBlue(rgba)) * a;
        for (uint32_t m = 0; m < 256; ++m) {
            // m·channel·a / 255² with rounding.
            const auto scale = [m](uint32_t v) { return int((v * m + 32512) / 65025); };
            m_table[m] = qRgba(scale(r), scale(g), scale(b), int((a * m + 127) / 255));
        }
    }

    void apply(const uint8_t* __restrict alpha, QRgb* __restrict out, int width) const
    {
        const QRgb* __restrict table = m_table.data();
        for (int x = 0; x < width; ++x)
            out[x] = table[alpha[x]];
    }

private:
    std::array<QRgb, 256> m_table {};
};

}

void blurAlphaMask(QImage& mask, double sigma)
{
    if (mask.isNull() || mask.format() != QImage::Format_Alpha8 || !(sigma > 0.3) || !std::isfinite(sigma))
        return;
    const int factor = reductionFactor(sigma, mask.size());
    if (factor > 1) {
        const uint8_t* bits = mask.constBits();
        const qsizetype stride = mask.bytesPerLine();
        QImage small = shrink(mask.size(), factor, [&](int y, uint8_t*) { return bits + y * stride; });
        if (!small.isNull()) {
            blurFullResolution(small, remainingSigma(sigma, factor));
            uint8_t* target = mask.bits();
            const int width = mask.width();
            enlarge(small, mask.size(), factor,
                [&](int y, const uint8_t* values) { std::memcpy(target + y * stride, values, size_t(width)); });
            return;
        }
    }
    blurFullResolution(mask, sigma);
}

BlurReach blurReach(double sigma, QSize mask)
{
    if (!(sigma > 0.3) || !std::isfinite(sigma))
        return {};
    const int factor = reductionFactor(sigma, mask);
    const std::array<int, 3> radii = boxRadii(factor > 1 ? remainingSigma(sigma, factor) : sigma);
    const int boxes = radii[0] + radii[1] + radii[2];
    if (factor == 1)
        return { boxes, 1 };
    // The block a pixel is averaged into, the boxes at the reduced size, and the two reduced pixels
    // each enlarged one is blended from.
    return { factor * (boxes + 2), factor };
}

namespace {

// Where a cast shadow's top-left corner lies relative to its shape's: out by the blur's reach of
// three standard deviations and a pixel, and moved by the offset.
QPoint castOrigin(const Shadow& shadow)
{
    const double sigma = std::max(0.0, shadow.blur) / 2;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    return { int(std::lround(shadow.offset.x)) - margin, int(std::lround(shadow.offset.y)) - margin };
}

}

QImage castShadow(const QImage& shape, const Shadow& shadow, QPoint* origin, const QRect& hidden)
{
    const double sigma = std::max(0.0, shadow.blur) / 2;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    if (origin)
        *origin = castOrigin(shadow);
    if (shape.isNull())
        return {};
    const QImage source = shape.format() == QImage::Format_ARGB32_Premultiplied
        ? shape
        : shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize size(shape.width() + 2 * margin, shape.height() + 2 * margin);
    // Every pixel is tinted below.
    QImage result = bitmapToOverwrite(size);
    if (source.isNull() || result.isNull())
        return {};

    // Row y of the shape's alpha with the margin around it.
    const uchar* shapeBits = source.constBits();
    const qsizetype shapeStride = source.bytesPerLine();
    const int shapeWidth = source.width();
    const int shapeHeight = source.height();
    const auto alphaRow = [&](int y, uint8_t* buffer) -> const uint8_t* {
        std::memset(buffer, 0, size_t(size.width()));
        const int sy = y - margin;
        if (sy >= 0 && sy < shapeHeight) {
            // Locals, not the captures: a byte written may alias anything, so a capture would be
            // read again at every pixel and the loop could not be vectorised.
            const auto* __restrict line = reinterpret_cast<const QRgb*>(shapeBits + sy * shapeStride);
            uint8_t* __restrict alpha = buffer + margin;
            const int width = shapeWidth;
            for (int x = 0; x < width; ++x)
                alpha[x] = uint8_t(qAlpha(line[x]));
        }
        return buffer;
    };
    const Tint tint(shadow.color);
    uchar* resultBits = result.bits();
    const qsizetype resultStride = result.bytesPerLine();
    const QRect covered = hidden & QRect(QPoint(0, 0), size);
    const auto tinted = [&](int y, const uint8_t* values) {
        auto* row = reinterpret_cast<QRgb*>(resultBits + y * resultStride);
        if (covered.isEmpty() || y < covered.top() || y > covered.bottom()) {
            tint.apply(values, row, size.width());
            return;
        }
        const int left = covered.left(), right = covered.right() + 1;
        tint.apply(values, row, left);
        std::fill(row + left, row + right, QRgb(0));
        tint.apply(values + right, row + right, size.width() - right);
    };

    // Large blurs never make the full-size mask: the alpha is shrunk as it is read and tinted as it
    // is enlarged.
    const int factor = reductionFactor(sigma, size);
    if (factor > 1) {
        QImage small = shrink(size, factor, alphaRow);
        if (small.isNull())
            return {};
        blurFullResolution(small, remainingSigma(sigma, factor));
        enlarge(small, size, factor, tinted);
        return result;
    }
    QImage mask(size, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    uint8_t* maskBits = mask.bits();
    const qsizetype maskStride = mask.bytesPerLine();
    parallelRanges(size.height(), qsizetype(size.width()) * size.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            alphaRow(y, maskBits + y * maskStride);
    });
    blurFullResolution(mask, sigma);
    const uint8_t* blurred = mask.constBits();
    parallelRanges(size.height(), qsizetype(size.width()) * size.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            tinted(y, blurred + y * maskStride);
    });
    return result;
}

void drawShadow(QPainter& painter, const QImage& shape, QPoint topLeft, const Shadow& shadow, const QRect& hidden)
{
    if (shadow.color.alpha() == 0)
        return;
    QPoint origin = castOrigin(shadow);
    const QImage cast = castShadow(shape, shadow, &origin, hidden.translated(-(topLeft + origin)));
    if (cast.isNull())
        return;
    painter.save();
    painter.resetTransform();
    painter.drawImage(topLeft + origin, cast);
    painter.restore();
}

}
