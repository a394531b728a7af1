#include "render/GlassLensCache.h"
#include "render/GlassWarp.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;
using Shape = LoupeStyle::Shape;

namespace {

// Distance from the lens centre of pixel (i, j) as a fraction of the edge distance, for a circle.
double circleFraction(int w, int h, int i, int j)
{
    const double dx = j + 0.5 - w / 2.0;
    const double dy = i + 0.5 - h / 2.0;
    return std::hypot(dx, dy) / (std::min(w, h) / 2.0);
}

std::vector<uint8_t> noise(size_t bytes)
{
    std::mt19937 random(7);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data)
        b = uint8_t(random());
    return data;
}

}

TEST(GlassWarp, PadCoversTheFarthestSample)
{
    // ceil(max(w, h) · (1.32 − 1) · 0.5) + 2 in doubles, where 1.32 − 1 is a hair above 0.32.
    for (const auto& [w, h, pad] : std::initializer_list<std::tuple<int, int, int>> {
             { 600, 600, 99 }, { 100, 40, 19 }, { 1, 1, 3 }, { 25, 300, 51 }, { 99, 10, 18 } }) {
        const GlassWarp warp(w, h, Shape::circle);
        EXPECT_EQ(warp.pad(), pad) << w << "x" << h;
        EXPECT_EQ(warp.paddedWidth(), w + 2 * pad);
        EXPECT_EQ(warp.index().size(), size_t(w) * size_t(h));
    }
}

TEST(GlassWarp, FlatZoneIsAnExactCopyOfTheEnlargedSpot)
{
    // Inside 0.68 of the edge distance every pixel samples its own place in the padded buffer, with
    // no blending: the output there equals the source pixel for pixel.
    for (const auto& [w, h, shape] : std::initializer_list<std::tuple<int, int, Shape>> {
             { 101, 101, Shape::circle }, { 120, 80, Shape::circle }, { 90, 90, Shape::rounded } }) {
        const GlassWarp warp(w, h, shape);
        const int wp = warp.paddedWidth();
        const std::vector<uint8_t> source = noise(size_t(wp) * size_t(warp.paddedHeight()) * 4);
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
        GlassWarp::apply(source.data(), warp, out.data(), w * 4);
        int flat = 0;
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                if (circleFraction(w, h, i, j) > GlassWarp::refractionStart)
                    continue;
                ++flat;
                const size_t k = size_t(i) * size_t(w) + size_t(j);
                ASSERT_EQ(warp.index()[k], uint32_t(j + warp.pad() + (i + warp.pad()) * wp)) << i << "," << j;
                ASSERT_EQ(warp.weightX()[k], 0.f);
                ASSERT_EQ(warp.weightY()[k], 0.f);
                const size_t at = (size_t(i + warp.pad()) * size_t(wp) + size_t(j + warp.pad())) * 4;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(out[k * 4 + size_t(c)], source[at + size_t(c)]) << i << "," << j;
            }
        EXPECT_GT(flat, std::min(w, h) * std::min(w, h) / 3);
    }
}

TEST(GlassWarp, BeyondTheRimSamplesAtTheEdgeFactorAndStaysInsideTheBuffer)
{
    // Pixels outside the circle sample 1.32 edge distances out along their ray, and no sample of any
    // pixel, however odd the lens, reaches past the buffer's last column or row pair.
    const int w = 100;
    const GlassWarp circle(w, w, Shape::circle);
    const int wp = circle.paddedWidth();
    const size_t k = size_t(99) * size_t(w) + size_t(88); // near the bottom-right corner, outside the circle
    const double dx = 38.5, dy = 49.5;
    const double reach = 1.32 * 50 / std::hypot(dx, dy);
    const double sx = dx * reach + wp / 2.0 - 0.5;
    const double sy = dy * reach + wp / 2.0 - 0.5;
    EXPECT_EQ(circle.index()[k] % uint32_t(wp), uint32_t(std::floor(sx)));
    EXPECT_EQ(circle.index()[k] / uint32_t(wp), uint32_t(std::floor(sy)));
    EXPECT_NEAR(circle.weightX()[k], sx - std::floor(sx), 1e-5);
    EXPECT_NEAR(circle.weightY()[k], sy - std::floor(sy), 1e-5);

    for (const auto& [w2, h2, shape] : std::initializer_list<std::tuple<int, int, Shape>> { { 1, 1, Shape::circle },
             { 2, 2, Shape::rounded }, { 1, 300, Shape::rounded }, { 300, 1, Shape::circle },
             { 37, 211, Shape::rounded }, { 640, 480, Shape::rounded } }) {
        const GlassWarp warp(w2, h2, shape);
        const uint32_t pw = uint32_t(warp.paddedWidth());
        for (size_t i = 0; i < warp.index().size(); ++i) {
            ASSERT_LE(warp.index()[i] % pw, pw - 2) << w2 << "x" << h2;
            ASSERT_LE(warp.index()[i] / pw, uint32_t(warp.paddedHeight() - 2)) << w2 << "x" << h2;
            ASSERT_GE(warp.weightX()[i], 0.f);
            ASSERT_LT(warp.weightX()[i], 1.f);
            ASSERT_GE(warp.weightY()[i], 0.f);
            ASSERT_LT(warp.weightY()[i], 1.f);
        }
    }
}

TEST(GlassWarp, LargeBuffersKeepTheirFractions)
{
    // A lens the size of a 5K capture: its buffer holds more pixels than a float counts exactly, and
    // the weights must still be those of the sample point.
    const GlassWarp warp(5120, 2880, Shape::circle);
    ASSERT_GT(size_t(warp.paddedWidth()) * size_t(warp.paddedHeight()), size_t(1) << 24);
    const size_t k = size_t(2880 - 1) * 5120 + 5119; // the bottom-right corner, beyond the circle
    const double dx = 2559.5, dy = 1439.5;
    const double reach = 1.32 * 1440 / std::hypot(dx, dy);
    const double sy = dy * reach + warp.paddedHeight() / 2.0 - 0.5;
    EXPECT_NEAR(warp.weightY()[k], sy - std::floor(sy), 1e-4);
    EXPECT_EQ(warp.index()[k] / uint32_t(warp.paddedWidth()), uint32_t(std::floor(sy)));
}

TEST(GlassLensCache, TwentyFiveWarpsStayAndTheTwentySixthEmptiesTheCache)
{
    GlassLensCache& cache = GlassLensCache::shared();
    cache.clear();
    for (int size = 1; size <= 25; ++size)
        GlassWarp::lookup(size, size, Shape::circle);
    EXPECT_EQ(cache.warpCount(), 25u);
    const auto first = GlassWarp::lookup(1, 1, Shape::circle);
    EXPECT_EQ(GlassWarp::lookup(1, 1, Shape::circle), first) << "a hit is the shared table";
    EXPECT_EQ(cache.warpCount(), 25u);
    const auto twentySixth = GlassWarp::lookup(26, 26, Shape::circle);
    EXPECT_EQ(cache.warpCount(), 1u);
    EXPECT_EQ(cache.warp({ 26, 26, Shape::circle, 0 }), twentySixth);
    EXPECT_EQ(first->width(), 1) << "a caller keeps its table after the cache was emptied";
    cache.clear();
}

// Only the columns a row's samples read are filled in the source buffer: every pixel a sample
// blends (its own, the right, lower and lower right neighbours) lies within its row's columns.
TEST(GlassWarp, TheReadColumnsHoldEveryPixelASampleBlends)
{
    for (const auto& [w, h, shape] : std::initializer_list<std::tuple<int, int, Shape>> {
             { 120, 120, Shape::circle }, { 90, 140, Shape::rounded }, { 7, 3, Shape::circle } }) {
        const GlassWarp warp(w, h, shape);
        const int wp = warp.paddedWidth();
        ASSERT_EQ(warp.readColumns().size(), size_t(warp.paddedHeight()));
        int outside = 0;
        for (const uint32_t index : warp.index())
            for (const uint32_t at : { index, index + 1, index + uint32_t(wp), index + uint32_t(wp) + 1 }) {
                const auto [first, last] = warp.readColumns()[at / uint32_t(wp)];
                outside += int(at % uint32_t(wp)) < first || int(at % uint32_t(wp)) >= last;
            }
        EXPECT_EQ(outside, 0) << w << "x" << h;
        const auto [first, last] = warp.readColumns()[0];
        EXPECT_GE(first, last) << w << "x" << h << ": the corner rows of a lens are never read";
    }
}

TEST(GlassLensCache, BytesOfBothCachesStayWithinTheBudget)
{
    // 100 × 100 tables hold 120 000 bytes each; the budget fits eight.
    GlassLensCache cache(1'000'000);
    const auto table = std::make_shared<const GlassWarp>(100, 100, Shape::circle);
    ASSERT_EQ(table->bytes(), 120'000u);
    for (int i = 0; i < 20; ++i) {
        cache.insertWarp({ 100 + i, 100, Shape::circle, 0 }, table);
        EXPECT_LE(cache.bytes(), cache.byteBudget()) << i;
    }
    EXPECT_GE(cache.warpCount(), 1u);

    // Parts fill the same budget: a warp that does not fit next to them empties the warps first,
    // then the parts too.
    cache.clear();
    GlassParts parts;
    parts.rim = QImage(200, 200, QImage::Format_ARGB32_Premultiplied); // 160 000 bytes
    for (int i = 0; i < 5; ++i)
        cache.insertParts({ i, i, Shape::circle, 100 }, parts);
    EXPECT_EQ(cache.bytes(), 800'000u);
    cache.insertWarp({ 1, 1, Shape::circle, 0 }, table);
    EXPECT_EQ(cache.partsCount(), 5u) << "0.92 MB still fit";
    cache.insertWarp({ 2, 2, Shape::circle, 0 }, table);
    EXPECT_EQ(cache.warpCount(), 1u) << "the warps went, and that made room";
    EXPECT_EQ(cache.partsCount(), 5u);
    const auto big = std::make_shared<const GlassWarp>(200, 100, Shape::circle); // 240 000 bytes
    cache.insertWarp({ 3, 3, Shape::circle, 0 }, big);
    EXPECT_EQ(cache.partsCount(), 0u) << "emptying the warps was not enough";
    EXPECT_EQ(cache.warpCount(), 1u);
    EXPECT_LE(cache.bytes(), cache.byteBudget());

    // An entry larger than the whole budget is not kept.
    GlassLensCache tiny(100'000);
    tiny.insertWarp({ 4, 4, Shape::circle, 0 }, table);
    EXPECT_EQ(tiny.warpCount(), 0u);
    EXPECT_EQ(tiny.bytes(), 0u);
}

TEST(GlassLensCache, DraggingALargeLensSizeStaysWithin192MiB)
{
    GlassLensCache& cache = GlassLensCache::shared();
    cache.clear();
    EXPECT_EQ(cache.byteBudget(), size_t(192) << 20);
    for (int size = 2000; size < 2012; ++size) {
        GlassWarp::lookup(size, size, Shape::rounded); // ~48 MB each
        EXPECT_LE(cache.bytes(), cache.byteBudget()) << size;
    }
    cache.clear();
}
