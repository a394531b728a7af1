#include "render/ShadowBlur.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace pixoranda {

namespace {

// Below this many pixels a pass is not worth a thread.
constexpr qsizetype parallelThreshold = 1 << 18;

// Runs body(begin, end) over [0, count) in a few chunks on the machine's cores.
template <typename Body>
void parallelRanges(int count, qsizetype pixels, Body body)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int chunks = pixels < parallelThreshold ? 1 : std::clamp(count / 16, 1, cores);
    if (chunks <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::jthread> pool;
    pool.reserve(size_t(chunks - 1));
    const auto range = [&](int chunk, auto&& run) {
        run(int(qsizetype(count) * chunk / chunks), int(qsizetype(count) * (chunk + 1) / chunks));
    };
    int chunk = 1;
    try {
        for (; chunk < chunks; ++chunk)
            pool.emplace_back([&, chunk] { range(chunk, body); });
    } catch (...) {
        // No more threads: this one does the chunks that found none.
        for (int rest = chunk; rest < chunks; ++rest)
            range(rest, body);
    }
    range(0, body);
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

// One box pass along a line of `length` samples `stride` apart; outside the line counts as 0.
void boxLine(const uint8_t* in, uint8_t* out, int length, int radius)
{
    const uint32_t window = uint32_t(2 * radius + 1);
    const uint32_t reciprocal = (uint32_t(1) << 24) / window;
    uint32_t sum = 0;
    for (int i = 0; i < std::min(radius, length); ++i)
        sum += in[i];
    for (int i = 0; i < length; ++i) {
        if (i + radius < length)
            sum += in[i + radius];
        out[i] = uint8_t((sum * reciprocal + (uint32_t(1) << 23)) >> 24);
        if (i - radius >= 0)
            sum -= in[i - radius];
    }
}

void blurRows(QImage& mask, const std::array<int, 3>& radii)
{
    const int width = mask.width();
    parallelRanges(mask.height(), qsizetype(width) * mask.height(), [&](int begin, int end) {
        std::vector<uint8_t> a(static_cast<size_t>(width)), b(static_cast<size_t>(width));
        for (int y = begin; y < end; ++y) {
            uint8_t* row = mask.scanLine(y);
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
    parallelRanges(width, qsizetype(width) * height, [&](int begin, int end) {
        const int span = end - begin;
        std::vector<uint32_t> sums(static_cast<size_t>(span), 0);
        for (int y = 0; y < std::min(radius, height); ++y) {
            const uint8_t* row = in.constScanLine(y) + begin;
            for (int x = 0; x < span; ++x)
                sums[size_t(x)] += row[x];
        }
        for (int y = 0; y < height; ++y) {
            if (y + radius < height) {
                const uint8_t* add = in.constScanLine(y + radius) + begin;
                for (int x = 0; x < span; ++x)
                    sums[size_t(x)] += add[x];
            }
            uint8_t* target = out.scanLine(y) + begin;
            for (int x = 0; x < span; ++x)
                target[x] = uint8_t((sums[size_t(x)] * reciprocal + (uint32_t(1) << 23)) >> 24);
            if (y - radius >= 0) {
                const uint8_t* remove = in.constScanLine(y - radius) + begin;
                for (int x = 0; x < span; ++x)
                    sums[size_t(x)] -= remove[x];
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

// Mean of each factor × factor block (partial blocks at the far edges averaged over what they hold).
QImage shrink(const QImage& mask, int factor)
{
    const int width = (mask.width() + factor - 1) / factor;
    const int height = (mask.height() + factor - 1) / factor;
    QImage small(width, height, QImage::Format_Alpha8);
    if (small.isNull())
        return small;
    parallelRanges(height, qsizetype(mask.width()) * mask.height(), [&](int begin, int end) {
        std::vector<uint32_t> sums(static_cast<size_t>(width));
        for (int y = begin; y < end; ++y) {
            std::fill(sums.begin(), sums.end(), 0);
            const int y0 = y * factor;
            const int y1 = std::min(mask.height(), y0 + factor);
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row = mask.constScanLine(sy);
                for (int x = 0; x < mask.width(); ++x)
                    sums[size_t(x / factor)] += row[x];
            }
            uint8_t* out = small.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const int x0 = x * factor;
                const int count = (std::min(mask.width(), x0 + factor) - x0) * (y1 - y0);
                out[x] = uint8_t((sums[size_t(x)] + uint32_t(count / 2)) / uint32_t(count));
            }
        }
    });
    return small;
}

// Bilinear enlargement of `small` back over `mask`, sample centres aligned.
void enlargeInto(const QImage& small, QImage& mask, int factor)
{
    const int sw = small.width();
    const int sh = small.height();
    std::vector<int> x0(size_t(mask.width())), x1(size_t(mask.width()));
    std::vector<uint32_t> fx(size_t(mask.width()));
    for (int x = 0; x < mask.width(); ++x) {
        const double s = std::clamp((x + 0.5) / factor - 0.5, 0.0, double(sw - 1));
        x0[size_t(x)] = int(s);
        x1[size_t(x)] = std::min(sw - 1, int(s) + 1);
        fx[size_t(x)] = uint32_t(std::lround((s - int(s)) * 256));
    }
    parallelRanges(mask.height(), qsizetype(mask.width()) * mask.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const double s = std::clamp((y + 0.5) / factor - 0.5, 0.0, double(sh - 1));
            const uint8_t* top = small.constScanLine(int(s));
            const uint8_t* bottom = small.constScanLine(std::min(sh - 1, int(s) + 1));
            const uint32_t fy = uint32_t(std::lround((s - int(s)) * 256));
            uint8_t* out = mask.scanLine(y);
            for (int x = 0; x < mask.width(); ++x) {
                const size_t i = size_t(x);
                const uint32_t t = top[x0[i]] * (256 - fx[i]) + top[x1[i]] * fx[i];
                const uint32_t b = bottom[x0[i]] * (256 - fx[i]) + bottom[x1[i]] * fx[i];
                out[x] = uint8_t((t * (256 - fy) + b * fy + (1u << 15)) >> 16);
            }
        }
    });
}

}

void blurAlphaMask(QImage& mask, double sigma)
{
    if (mask.isNull() || mask.format() != QImage::Format_Alpha8 || !(sigma > 0.3) || !std::isfinite(sigma))
        return;
    // A box of a few pixels on a shrunk mask is indistinguishable from the full blur once the
    // result is enlarged smoothly, and costs a fraction of it.
    const int factor = sigma >= 8 ? std::min(int(sigma / 4), 16) : 1;
    if (factor <= 1 || mask.width() < 2 * factor || mask.height() < 2 * factor) {
        blurFullResolution(mask, sigma);
        return;
    }
    QImage small = shrink(mask, factor);
    if (small.isNull()) {
        blurFullResolution(mask, sigma);
        return;
    }
    // Averaging the blocks and enlarging bilinearly blur by themselves (variances of 1/12 and 1/6
    // of a small pixel squared); the small mask gets only what is left.
    const double shrunk = sigma / factor;
    const double rest = std::sqrt(std::max(0.25, shrunk * shrunk - 0.25));
    blurFullResolution(small, rest);
    enlargeInto(small, mask, factor);
}

QImage castShadow(const QImage& shape, const Shadow& shadow, QPoint* origin)
{
    const double sigma = std::max(0.0, shadow.blur) / 2;
    const int margin = int(std::ceil(3 * sigma)) + 1;
    if (origin)
        *origin = QPoint(int(std::lround(shadow.offset.x)) - margin, int(std::lround(shadow.offset.y)) - margin);
    if (shape.isNull())
        return {};
    QImage source = shape.format() == QImage::Format_ARGB32_Premultiplied
        ? shape
        : shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(shape.width() + 2 * margin, shape.height() + 2 * margin, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    parallelRanges(source.height(), qsizetype(source.width()) * source.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            uint8_t* out = mask.scanLine(y + margin) + margin;
            for (int x = 0; x < source.width(); ++x)
                out[x] = uint8_t(qAlpha(in[x]));
        }
    });
    blurAlphaMask(mask, sigma);

    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    const QRgb tint = shadow.color.rgba();
    const uint32_t a = uint32_t(qAlpha(tint));
    const uint32_t r = uint32_t(qRed(tint)) * a;
    const uint32_t g = uint32_t(qGreen(tint)) * a;
    const uint32_t b = uint32_t(qBlue(tint)) * a;
    parallelRanges(mask.height(), qsizetype(mask.width()) * mask.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* in = mask.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < mask.width(); ++x) {
                const uint32_t m = in[x];
                // m·channel·a / 255² with rounding.
                const auto scale = [m](uint32_t v) { return (v * m + 32512) / 65025; };
                out[x] = qRgba(int(scale(r)), int(scale(g)), int(scale(b)), int((a * m + 127) / 255));
            }
        }
    });
    return result;
}

void drawShadow(QPainter& painter, const QImage& shape, QPoint topLeft, const Shadow& shadow)
{
    if (shadow.color.alpha() == 0)
        return;
    QPoint origin;
    const QImage cast = castShadow(shape, shadow, &origin);
    if (cast.isNull())
        return;
    painter.save();
    painter.resetTransform();
    painter.drawImage(topLeft + origin, cast);
    painter.restore();
}

}
