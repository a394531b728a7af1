#pragma once
// The refraction of a glass lens as a table: for every pixel of a w × h lens, where in a padded
// source buffer (the magnified spot with a band of its surroundings) it samples, bilinearly.
//
// Inside 0.68 of the distance from the centre to the edge the lens is a plain enlargement; beyond
// it the sample point is pushed outwards smoothly (the push starts with zero slope) until, at the
// edge, it lies 1.32 times as far out, so the outermost ring shows a squeezed band of what lies
// around the spot, as real glass does. The table depends only on the lens size in whole pixels and
// its shape, so it is built once per size and shape and shared, read-only, by every redraw of a
// lens being dragged or of an image that changed under it.
#include "model/LoupeStyle.h"
#include "render/GlassWarpRows.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pixoranda::AnnotationRenderer {

// The key of both glass caches. `scale` is the painter's scale times 100, rounded half away from
// zero; warps do not depend on it and are kept under 0.
struct GlassKey {
    int width = 0;
    int height = 0;
    LoupeStyle::Shape shape = LoupeStyle::Shape::circle;
    int scale = 0;

    friend bool operator==(const GlassKey&, const GlassKey&) = default;
};

struct GlassKeyHash {
    size_t operator()(const GlassKey& key) const noexcept;
};

class GlassWarp final {
public:
    // Where the ramp starts, as a fraction of the edge distance, and how far out the edge samples.
    static constexpr double refractionStart = 0.68;
    static constexpr double edgeFactor = 1.32;
    static constexpr double rampCoefficient = (edgeFactor - 1) / ((1 - refractionStart) * (1 - refractionStart));

    GlassWarp(int width, int height, LoupeStyle::Shape shape);

    // The margin of the source buffer for a lens of w × h pixels: wide enough for the edge's
    // farthest sample, plus two pixels.
    static int padFor(int width, int height);

    // The shared warp for a size and shape: from the cache, or built (outside the cache's lock) and
    // stored.
    static std::shared_ptr<const GlassWarp> lookup(int width, int height, LoupeStyle::Shape shape);

    // Fills `destination` (w × h pixels of 4 bytes, rows of `destinationStride` bytes) with the
    // bilinear samples (weights in 256ths), rounded, of `source` (Wp × Hp pixels of 4 bytes, rows of exactly 4·Wp
    // bytes). The four bytes of a pixel are treated alike, so their order does not matter. Rows
    // are split across cores.
    static void apply(const uint8_t* source, const GlassWarp& warp, uint8_t* destination,
        std::ptrdiff_t destinationStride);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The margin the source buffer has on every side of the lens.
    int pad() const { return m_pad; }
    int paddedWidth() const { return m_width + 2 * m_pad; }
    int paddedHeight() const { return m_height + 2 * m_pad; }

    // Per output pixel, in row order: the source pixel index (x + y·Wp) of the upper-left sample,
    // and the horizontal and vertical weights towards its right and lower neighbours. The index is
    // kept whole and apart from its weight: folded into one float, as an index of a large buffer
    // it would lose its fraction.
    const std::vector<uint32_t>& index() const { return m_index; }
    const std::vector<float>& weightX() const { return m_weightX; }
    const std::vector<float>& weightY() const { return m_weightY; }
    // One output pixel: the bilinear sample of `pixels` (rows of Wp pixels) for table entry k, with
    // the weights in 256ths, rounded. Inside the plain enlargement every sample falls on a whole
    // pixel, which is taken as it is.
    uint32_t sample(const uint32_t* pixels, std::size_t k) const
    {
        const uint32_t* upper = pixels + m_index[k];
        const float wx = m_weightX[k];
        const float wy = m_weightY[k];
        if (wx == 0 && wy == 0)
            return upper[0];
        const uint32_t* lower = upper + paddedWidth();
        const uint32_t fx = uint32_t(wx * 256 + 0.5f);
        const uint32_t fy = uint32_t(wy * 256 + 0.5f);
        return detail::lerpPixel(detail::lerpPixel(upper[0], upper[1], fx), detail::lerpPixel(lower[0], lower[1], fx), fy);
    }

    // Per row of the source buffer, the columns [first, second) that any sample reads; empty for a
    // row that none reads. Only these need filling.
    const std::vector<std::pair<int, int>>& readColumns() const { return m_readColumns; }

    // The memory the tables hold, which the cache counts against its budget.
    std::size_t bytes() const;

private:
    int m_width;
    int m_height;
    int m_pad;
    std::vector<uint32_t> m_index;
    std::vector<float> m_weightX;
    std::vector<float> m_weightY;
    std::vector<std::pair<int, int>> m_readColumns;
};

}
