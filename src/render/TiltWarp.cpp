#include "render/TiltWarp.h"

#include "render/ParallelBands.h"
#include "render/PremultipliedPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace pixoranda {

namespace {

Matrix3x3 multiply(const Matrix3x3& a, const Matrix3x3& b)
{
    Matrix3x3 m {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[std::size_t(3 * r + c)] = a[std::size_t(3 * r)] * b[std::size_t(c)] + a[std::size_t(3 * r + 1)] * b[std::size_t(3 + c)]
                + a[std::size_t(3 * r + 2)] * b[std::size_t(6 + c)];
    return m;
}

using PremultipliedPixels::mix;
using PremultipliedPixels::over;
using PremultipliedPixels::scaled;

// The source seen as a card: bilinear samples between pixel centres, transparent beyond its edges,
// its corners rounded.
class Card {
public:
    Card(const QImage& source, double radius)
        : m_bits(reinterpret_cast<const std::uint32_t*>(source.constBits()))
        , m_stride(int(source.bytesPerLine() / 4))
        , m_width(source.width())
        , m_height(source.height())
        , m_radius(std::clamp(radius, 0.0, std::min(m_width, m_height) / 2.0))
    {
    }

    // (u, v) in source pixel coordinates (pixel centres at half-integers).
    std::uint32_t sample(double u, double v) const
    {
        if (!(u > -0.5 && v > -0.5 && u < m_width + 0.5 && v < m_height + 0.5))
            return 0;
        const double x = u - 0.5;
        const double y = v - 0.5;
        const int x0 = int(std::floor(x));
        const int y0 = int(std::floor(y));
        const auto fx = std::uint32_t((x - x0) * 256 + 0.5);
        const auto fy = std::uint32_t((y - y0) * 256 + 0.5);
        const std::uint32_t top = mix(pixel(x0, y0), pixel(x0 + 1, y0), fx);
        const std::uint32_t bottom = mix(pixel(x0, y0 + 1), pixel(x0 + 1, y0 + 1), fx);
        std::uint32_t c = mix(top, bottom, fy);
        if (m_radius > 0)
            c = roundCorner(c, u, v);
        return c;
    }

private:
    std::uint32_t pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        return m_bits[qsizetype(y) * m_stride + x];
    }

    std::uint32_t roundCorner(std::uint32_t c, double u, double v) const
    {
        const double r = m_radius;
        const double cx = u < r ? r : (u > m_width - r ? m_width - r : -1);
        const double cy = v < r ? r : (v > m_height - r ? m_height - r : -1);
        if (cx < 0 || cy < 0)
            return c;
        const double coverage = std::clamp(r - std::hypot(u - cx, v - cy) + 0.5, 0.0, 1.0);
        return coverage >= 1 ? c : scaled(c, std::uint32_t(coverage * 255 + 0.5));
    }

    const std::uint32_t* m_bits;
    int m_stride;
    int m_width;
    int m_height;
    double m_radius;
};

// The columns [first, last) of row y that the quad can touch, found from its edges crossing the
// row's centre line (the quad of a tilt is convex).
std::pair<int, int> rowSpan(const std::array<Point, 4>& quad, double y, int width)
{
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point a = quad[i];
        const Point b = quad[(i + 1) % 4];
        const double y0 = std::min(a.y, b.y) - 1, y1 = std::max(a.y, b.y) + 1;
        if (y < y0 || y > y1)
            continue;
        const double t = b.y == a.y ? 0.5 : std::clamp((y - a.y) / (b.y - a.y), 0.0, 1.0);
        const double x = a.x + t * (b.x - a.x);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        if (std::fabs(b.y - a.y) < 2) { // a near-horizontal edge: all of it may touch this row
            lo = std::min({ lo, a.x, b.x });
            hi = std::max({ hi, a.x, b.x });
        }
    }
    if (!(lo <= hi))
        return { 0, 0 };
    return { std::clamp(int(std::floor(lo)) - 2, 0, width), std::clamp(int(std::ceil(hi)) + 2, 0, width) };
}

}

Matrix3x3 sourceToTilted(Size source, const Rect& target, const Matrix3x3& tilt)
{
    const double sx = source.width > 0 ? target.width() / source.width : 1;
    const double sy = source.height > 0 ? target.height() / source.height : 1;
    const Matrix3x3 place { sx, 0, target.minX(), 0, sy, target.minY(), 0, 0, 1 };
    return multiply(tilt, place);
}

bool drawWarped(QImage& canvas, const QImage& source, const Matrix3x3& sourceToCanvas, double cornerRadius)
{
    if (canvas.isNull() || source.isNull() || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QImage card = source.format() == QImage::Format_ARGB32_Premultiplied
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Matrix3x3& m = sourceToCanvas;
    const double w = card.width(), h = card.height();

    // The whole card must lie in front of the viewer (w of one sign), or the picture folds.
    std::array<Point, 4> quad;
    const std::array<Point, 4> corners { { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } } };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = corners[i];
        const double z = m[6] * x + m[7] * y + m[8];
        if (!(z > 1e-9))
            return false;
        quad[i] = { (m[0] * x + m[1] * y + m[2]) / z, (m[3] * x + m[4] * y + m[5]) / z };
    }
    const Matrix3x3 inverse = invertMatrix3x3(m);
    if (inverse == identityMatrix3x3 && m != identityMatrix3x3)
        return false;

    double top = INFINITY, bottom = -INFINITY;
    for (const Point& p : quad) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int firstRow = std::clamp(int(std::floor(top)) - 1, 0, canvas.height());
    const int endRow = std::clamp(int(std::ceil(bottom)) + 1, 0, canvas.height());
    const Card sampler(card, cornerRadius);
    uchar* const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    const int width = canvas.width();

    forEachChunk(endRow - firstRow, 16, [&](int begin, int end) {
        for (int row = firstRow + begin; row < firstRow + end; ++row) {
            const double y = row + 0.5;
            const auto [x0, x1] = rowSpan(quad, y, width);
            auto* out = reinterpret_cast<std::uint32_t*>(bits + stride * row);
            // The inverse applied to (x + 0.5, y, 1), stepped along the row.
            double u = inverse[0] * (x0 + 0.5) + inverse[1] * y + inverse[2];
            double v = inverse[3] * (x0 + 0.5) + inverse[4] * y + inverse[5];
            double z = inverse[6] * (x0 + 0.5) + inverse[7] * y + inverse[8];
            for (int x = x0; x < x1; ++x, u += inverse[0], v += inverse[3], z += inverse[6]) {
                if (!(std::fabs(z) > 1e-12))
                    continue;
                const std::uint32_t c = sampler.sample(u / z, v / z);
                if (c != 0)
                    out[x] = over(c, out[x]);
            }
        }
    });
    return true;
}

}
