/*
 * Builds the table that tells, for a lens pixel, where in the padded buffer to sample, and applies
 * it to pixels. The constructor measures how far out a pixel lies relative to the edge, pushes the
 * outer ones outwards, and stores an index and two weights. From the same samples it derives which
 * buffer columns need filling. Callers go through lookup, which shares tables by way of the cache,
 * fill a buffer of the padded size and then call apply.
 */
#include "render/GlassWarp.h"

#include "render/GlassLensCache.h"
#include "render/GlassWarpRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace pixoranda::AnnotationRenderer {

size_t GlassKeyHash::operator()(const GlassKey& key) const noexcept
{
    size_t h = std::hash<int>()(key.width);
    // Multiplying between the fields makes their order count, so a width and height swapped do not
    // simply cancel into the same hash.
    h = h * 1000003u ^ std::hash<int>()(key.height);
    h = h * 1000003u ^ std::hash<int>()(int(key.shape));
    return h * 1000003u ^ std::hash<int>()(key.scale);
}

namespace {

// Distance from the centre to the lens edge along the ray through (dx, dy), ρ = |(dx, dy)| > 0.
double edgeDistance(double dx, double dy, double rho, double half, double corner, double straight, double q,
    bool rounded)
{
    if (!rounded)
        return half;
    const double ux = std::fabs(dx) / rho;
    const double uy = std::fabs(dy) / rho;
    const double longer = std::max(ux, uy);
    double e = longer > 0 ? half / longer : half;
    // Beyond the straight part the edge is an arc centred at (straight, straight), and the
    // distance is the larger root of a quadratic. For a 100 × 100 lens, corner is 22, straight 28
    // and q −1084; along the diagonal t is about 39.6, the root 22, and the edge lies at 61.6
    // instead of the square's 70.7.
    if (corner > 0 && std::min(ux, uy) * e > straight) {
        // The ray leaves through a rounded corner: where it meets the corner's circle.
        const double t = straight * (ux + uy);
        // Without a positive value under the root the distance to the straight side stands.
        if (t * t + q > 0)
            e = t + std::sqrt(t * t + q);
    }
    return e;
}


}

GlassWarp::GlassWarp(int width, int height, LoupeStyle::Shape shape)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_pad(padFor(m_width, m_height))
{
    const int w = m_width;
    const int h = m_height;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    m_index.resize(count);
    m_weightX.resize(count);
    m_weightY.resize(count);
    const int wp = paddedWidth();
    const int hp = paddedHeight();
    const bool rounded = shape == LoupeStyle::Shape::rounded;
    const double half = std::min(w, h) / 2.0;
    const double corner = rounded ? 0.22 * std::min(w, h) : half;
    const double straight = half - corner;
    const double q = corner * corner - 2 * straight * straight;

    // Per lens row, the box of buffer pixels its samples start at: x from, x to, y from, y to.
    std::vector<std::array<int, 4>> reach(size_t(h), { wp, -1, hp, -1 });
    // Bands write to separate rows of the tables and of reach, so they need no lock.
    detail::forEachRowBand(h, w, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            int xFrom = wp;
            int xTo = -1;
            int yFrom = hp;
            int yTo = -1;
            const double dy = i + 0.5 - h / 2.0;
            for (int j = 0; j < w; ++j) {
                const double dx = j + 0.5 - w / 2.0;
                const double rho = std::sqrt(dx * dx + dy * dy);
                double f = 1;
                if (rho > 0) {
                    const double d = rho / edgeDistance(dx, dy, rho, half, corner, straight, q, rounded);
                    if (d > refractionStart) {
                        const double e = std::min(d, 1.0) - refractionStart;
                        // At d = 0.84, e is 0.16 and the ramp adds 3.125 × 0.0256 = 0.08, so the
                        // sample lies at 0.92 of the edge distance. Past the edge d is capped in
                        // the numerator, which holds samples at 1.32.
                        f = (rampCoefficient * e * e + std::min(d, 1.0)) / d;
                    }
                }
                // With f = 1 this is exactly j + pad, a whole number, so the weights are zero and
                // sample can copy the pixel. The clamp stops at wp − 2 so that the right neighbour
                // still lies in the buffer.
                const double sx = std::clamp(dx * f + wp / 2.0 - 0.5, 0.0, double(wp - 2));
                const double sy = std::clamp(dy * f + hp / 2.0 - 0.5, 0.0, double(hp - 2));
                const double xi = std::floor(sx);
                const double yi = std::floor(sy);
                const std::size_t k = std::size_t(i) * std::size_t(w) + std::size_t(j);
                m_index[k] = uint32_t(xi) + uint32_t(yi) * uint32_t(wp);
                xFrom = std::min(xFrom, int(xi));
                xTo = std::max(xTo, int(xi));
                yFrom = std::min(yFrom, int(yi));
                yTo = std::max(yTo, int(yi));
                m_weightX[k] = float(sx - xi);
                m_weightY[k] = float(sy - yi);
            }
            reach[size_t(i)] = { xFrom, xTo, yFrom, yTo };
        }
    });
    // A sample blends its pixel with the right, lower and lower right neighbours.
    m_readColumns.assign(size_t(hp), { 0, 0 });
    // Different lens rows may reach the same buffer row, so their boxes are merged here, after the
    // bands have finished. The exclusive end is x1 + 2 because the right neighbour, x1 + 1, is
    // read too.
    for (const auto& [x0, x1, y0, y1] : reach) {
        for (int y = y0; y <= std::min(y1 + 1, hp - 1) && x0 <= x1; ++y) {
            auto& [first, last] = m_readColumns[size_t(y)];
            if (first == last)
                first = x0, last = x1 + 2;
            else
                first = std::min(first, x0), last = std::max(last, x1 + 2);
        }
    }
}

int GlassWarp::padFor(int width, int height)
{
    // A 90 × 90 lens needs 14.4 pixels, rounded up to 15, plus 2: a pad of 17.
    return int(std::ceil(std::max(width, height) * (edgeFactor - 1) * 0.5)) + 2;
}

std::size_t GlassWarp::bytes() const
{
    return m_index.size() * sizeof(uint32_t) + (m_weightX.size() + m_weightY.size()) * sizeof(float);
}

std::shared_ptr<const GlassWarp> GlassWarp::lookup(int width, int height, LoupeStyle::Shape shape)
{
    GlassLensCache& cache = GlassLensCache::shared();
    const GlassKey key { width, height, shape, 0 };
    if (auto found = cache.warp(key))
        return found;
    // The new table is returned even when the cache declines to keep it.
    auto built = std::make_shared<const GlassWarp>(width, height, shape);
    cache.insertWarp(key, built);
    return built;
}

void GlassWarp::apply(const uint8_t* source, const GlassWarp& warp, uint8_t* destination,
    std::ptrdiff_t destinationStride)
{
    const int w = warp.m_width;
    const auto* pixels = reinterpret_cast<const uint32_t*>(source);
    detail::forEachRowBand(warp.m_height, w, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            // Rows are stepped in bytes, since the destination's stride may exceed 4·w, while the
            // table is packed at w entries a row.
            auto* out = reinterpret_cast<uint32_t*>(destination + std::ptrdiff_t(i) * destinationStride);
            const std::size_t row = std::size_t(i) * std::size_t(w);
            for (int j = 0; j < w; ++j)
                out[j] = warp.sample(pixels, row + std::size_t(j));
        }
    });
}

}
