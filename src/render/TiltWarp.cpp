/*
 * Draws a picture in perspective by walking the canvas pixels and mapping each back into the
 * source through the inverse matrix. The projected corners form a quad that limits the rows
 * visited and, row by row, the columns. Each remaining pixel takes a bilinear, corner-rounded
 * sample from the card and is blended over the canvas. Rows are shared out in chunks that run in
 * parallel: each writes only its own rows, and the quad, inverse and sampler they share are only
 * read. The matrix to draw with can be built by sourceToTilted, which places the source in its
 * target before tilting it.
 */
#include "render/TiltWarp.h"

#include "render/ParallelBands.h"
#include "render/PremultipliedPixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace pixoranda {

namespace {

// Row-major product: applied to a point, `b` acts first and `a` second.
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
    // Keeps a pointer into the source's pixels without copying them, so the image must outlive the
    // card. The radius is held to half the shorter side: 30 on a 100 by 40 picture becomes 20, so
    // the corner circles never overlap.
    Card(const QImage& source, double radius)
        : m_bits(reinterpret_cast<const std::uint32_t*>(source.constBits()))
        , m_stride(int(source.bytesPerLine() / 4))
        , m_width(source.width())
        , m_height(source.height())
        , m_radius(std::clamp(radius, 0.0, std::min(m_width, m_height) / 2.0))
        , m_cornerEnd(int(std::ceil(m_radius)) + 1)
    {
    }

    // The sample at texel coordinates (x, y) in 16.16 fixed point (texel centres at whole numbers).
    std::uint32_t sample(std::int64_t x, std::int64_t y) const
    {
        // The shift rounds down for negatives too: x = -0.25 gives x0 = -1 and fx = 192, three
        // quarters of the way to column 0.
        const int x0 = int(x >> 16), y0 = int(y >> 16);
        const auto fx = std::uint32_t((x >> 8) & 255), fy = std::uint32_t((y >> 8) & 255);
        std::uint32_t c;
        // All four neighbours lie inside, so they can be read without bounds checks.
        if (x0 >= 0 && y0 >= 0 && x0 < m_width - 1 && y0 < m_height - 1) {
            const std::uint32_t* upper = m_bits + qsizetype(y0) * m_stride + x0;
            const std::uint32_t* lower = upper + m_stride;
            c = mix(mix(upper[0], upper[1], fx), mix(lower[0], lower[1], fx), fy);
        } else {
            // At -1 the right or lower neighbour is still in the picture; any further out, none
            // is.
            if (x0 < -1 || y0 < -1 || x0 >= m_width || y0 >= m_height)
                return 0;
            // Neighbours outside count as transparent, which fades the card's edge over one texel
            // instead of cutting it hard.
            c = mix(mix(pixel(x0, y0), pixel(x0 + 1, y0), fx), mix(pixel(x0, y0 + 1), pixel(x0 + 1, y0 + 1), fx), fy);
        }
        // Only samples near both a vertical and a horizontal edge pay for the corner test. The
        // added half turns centre-based coordinates into distances from the picture's edge.
        if (m_radius > 0 && (x0 < m_cornerEnd || x0 >= m_width - m_cornerEnd) && (y0 < m_cornerEnd || y0 >= m_height - m_cornerEnd))
            c = roundCorner(c, x / 65536.0 + 0.5, y / 65536.0 + 0.5);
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
        // The corner circle's centre, or -1 in the straight part; a real centre is never negative.
        const double cx = u < r ? r : (u > m_width - r ? m_width - r : -1);
        const double cy = v < r ? r : (v > m_height - r ? m_height - r : -1);
        if (cx < 0 || cy < 0)
            return c;
        // A one-pixel ramp across the arc: with radius 10, the point (3, 3) is 9.9 from the centre
        // (10, 10) and gets coverage 0.6, while (2, 2) is 11.3 away and gets 0.
        const double coverage = std::clamp(r - std::hypot(u - cx, v - cy) + 0.5, 0.0, 1.0);
        return coverage >= 1 ? c : scaled(c, std::uint32_t(coverage * 255 + 0.5));
    }

    const std::uint32_t* m_bits;
    int m_stride;
    int m_width;
    int m_height;
    double m_radius;
    int m_cornerEnd; // texel columns and rows from each edge that may lie outside a rounded corner
};

// The columns [first, last) of row y that the quad can touch, found from its edges crossing the
// row's centre line (the quad of a tilt is convex).
std::pair<int, int> rowSpan(const std::array<Point, 4>& quad, double y, int width)
{
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point a = quad[i];
        const Point b = quad[(i + 1) % 4];
        // Each edge reaches one row further at both ends, so rows just beyond a corner still find
        // it.
        const double y0 = std::min(a.y, b.y) - 1, y1 = std::max(a.y, b.y) + 1;
        if (y < y0 || y > y1)
            continue;
        // Clamped so those extra rows use the edge's end point; a level edge takes its middle,
        // avoiding a division by zero.
        const double t = b.y == a.y ? 0.5 : std::clamp((y - a.y) / (b.y - a.y), 0.0, 1.0);
        const double x = a.x + t * (b.x - a.x);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        if (std::fabs(b.y - a.y) < 2) { // a near-horizontal edge: all of it may touch this row
            lo = std::min({ lo, a.x, b.x });
            hi = std::max({ hi, a.x, b.x });
        }
    }
    // No edge reached this row, so the span is empty.
    if (!(lo <= hi))
        return { 0, 0 };
    // The margin of two columns is harmless, as samples outside the card come back transparent.
    return { std::clamp(int(std::floor(lo)) - 2, 0, width), std::clamp(int(std::ceil(hi)) + 2, 0, width) };
}

}

Matrix3x3 sourceToTilted(Size source, const Rect& target, const Matrix3x3& tilt)
{
    // An empty side keeps scale 1 rather than dividing by zero. A source 200 wide in a target 100
    // wide at x = 50 gets 0.5, so its right edge lands at 150.
    const double sx = source.width > 0 ? target.width() / source.width : 1;
    const double sy = source.height > 0 ? target.height() / source.height : 1;
    const Matrix3x3 place { sx, 0, target.minX(), 0, sy, target.minY(), 0, 0, 1 };
    return multiply(tilt, place);
}

// Every refusal comes before the first pixel is written, so false means the canvas is unchanged.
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
    // Listed in order around the card, because rowSpan takes consecutive points as edges.
    const std::array<Point, 4> corners { { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } } };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = corners[i];
        const double z = m[6] * x + m[7] * y + m[8];
        if (!(z > 1e-9))
            return false;
        quad[i] = { (m[0] * x + m[1] * y + m[2]) / z, (m[3] * x + m[4] * y + m[5]) / z };
    }
    const Matrix3x3 inverse = invertMatrix3x3(m);
    // An identity result for a matrix that is not the identity is taken as a failed inversion.
    if (inverse == identityMatrix3x3 && m != identityMatrix3x3)
        return false;

    double top = INFINITY, bottom = -INFINITY;
    for (const Point& p : quad) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // A quad wholly above or below the canvas clamps to equal bounds, leaving no rows.
    const int firstRow = std::clamp(int(std::floor(top)) - 1, 0, canvas.height());
    const int endRow = std::clamp(int(std::ceil(bottom)) + 1, 0, canvas.height());
    const Card sampler(card, cornerRadius);
    // Fetched once before the parallel part, since bits() may detach the image from shared data.
    uchar* const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    const int width = canvas.width();

    forEachChunk(endRow - firstRow, 16, [&](int begin, int end) {
        for (int row = firstRow + begin; row < firstRow + end; ++row) {
            const double y = row + 0.5;
            const auto [x0, x1] = rowSpan(quad, y, width);
            auto* out = reinterpret_cast<std::uint32_t*>(bits + stride * row);
            // Exact texel positions every 16 pixels, stepped linearly between: over 16 pixels the
            // perspective's curvature is far below the 1/256 texel of the sampling.
            const auto texel = [&](int column) {
                const double px = column + 0.5;
                constexpr double limit = 1 << 20; // far outside any source
                const double z = inverse[6] * px + inverse[7] * y + inverse[8];
                // On or behind the horizon the division has no meaning; a far-off position makes
                // the sample transparent.
                if (!(z > 1e-12))
                    return std::pair { limit * 65536, limit * 65536 };
                const double u = (inverse[0] * px + inverse[1] * y + inverse[2]) / z - 0.5;
                const double v = (inverse[3] * px + inverse[4] * y + inverse[5]) / z - 0.5;
                return std::pair { std::clamp(u, -limit, limit) * 65536, std::clamp(v, -limit, limit) * 65536 };
            };
            auto [u0, v0] = texel(x0);
            for (int start = x0; start < x1; start += 16) {
                const int end = std::min(start + 16, x1);
                // The end of this run becomes the start of the next, so each position is computed
                // once and stepping errors do not build up past 16 pixels.
                const auto [u1, v1] = texel(end);
                // Fixed-point step per pixel: 16 texels across 16 pixels give 65536, one texel
                // each.
                const auto du = std::int64_t((u1 - u0) / (end - start)), dv = std::int64_t((v1 - v0) / (end - start));
                auto u = std::int64_t(std::floor(u0)), v = std::int64_t(std::floor(v0));
                for (int x = start; x < end; ++x, u += du, v += dv) {
                    const std::uint32_t c = sampler.sample(u, v);
                    if (c != 0)
                        out[x] = over(c, out[x]);
                }
                u0 = u1;
                v0 = v1;
            }
        }
    });
    return true;
}

}
