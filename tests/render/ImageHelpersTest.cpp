/*
 * Checks the image helpers against results worked out by hand: output sizes, averaged greys and
 * refused factors for resampling, whole-pixel rectangles for fractional ones, and channel weights
 * for luma. The tests share no state, and each builds its own input.
 */
#include "render/ImageHelpers.h"

#include <QColorSpace>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>

using namespace pixoranda;

TEST(ResampleImage, MultipliesBothSidesAndRoundsHalfAway)
{
    struct Case { int width, height; double factor; int expectedWidth, expectedHeight; };
    // Exact halves go up: 3 × 5 at 0.5 is 1.5 × 2.5 and gives 2 × 3. No side falls to zero: 100 ×
    // 30 at 0.005 is 0.5 × 0.15, and the 0.15 still yields one pixel.
    for (const auto& [w, h, factor, ew, eh] : std::initializer_list<Case> {
             { 6000, 3000, 4000.0 / 6000, 4000, 2000 }, { 100, 10, 0.01, 1, 1 }, { 100, 30, 0.005, 1, 1 },
             { 3, 5, 0.5, 2, 3 }, { 7, 4, 3, 21, 12 } }) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        const std::optional<QImage> result = resampleImage(image, factor);
        ASSERT_TRUE(result) << w << "x" << h << " × " << factor;
        EXPECT_EQ(result->size(), QSize(ew, eh)) << w << "x" << h << " × " << factor;
        EXPECT_EQ(result->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::SRgb));
        EXPECT_EQ(result->pixel(result->width() / 2, result->height() / 2), qRgb(255, 0, 0));
    }
}

TEST(ResampleImage, ShrinkingAveragesThePixels)
{
    // Alternating black and white columns reduced to a quarter come out as an even grey, not stripes.
    QImage stripes(400, 40, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const std::optional<QImage> result = resampleImage(stripes, 0.25);
    ASSERT_TRUE(result);
    // Four source columns, two black and two white, fall on one result column, so the mean is
    // 127.5. Two columns at either border are skipped, and the tolerance of 20 leaves room for the
    // filter's own weighting.
    for (int x = 2; x < result->width() - 2; x += 7)
        EXPECT_NEAR(qRed(result->pixel(x, 5)), 128, 20) << x;
}

TEST(ResampleImage, RefusesFactorsOutsideItsDomain)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    // NaN compares false with everything, so a check such as `factor <= 0` alone would let it
    // through. 1e12 is finite and positive, but 10 × 1e12 pixels does not fit an int.
    for (const double factor : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12 })
        EXPECT_FALSE(resampleImage(image, factor)) << factor;
    EXPECT_FALSE(resampleImage(QImage(), 2));
}

TEST(PixelRect, RoundsTheOriginDownAndTheFarEdgesUp)
{
    // The near edge is 0.25 · 101 = 25.25, down to 25; the far edge is 75.75, up to 76, hence a
    // side of 51.
    EXPECT_EQ(AnnotationRenderer::pixelRect({ 0.25, 0.25, 0.5, 0.5 }, { 0, 0, 101, 101 }), Rect(25, 25, 51, 51));
    EXPECT_EQ(AnnotationRenderer::pixelRect({ 0, 0, 1, 1 }, { 10, 20, 300, 200 }), Rect(10, 20, 300, 200));
    // The target's own offset counts before rounding: x runs from 60.5 to 70.5, widened to 60 and
    // 71, so 11 wide, while y runs from 50 to 60 exactly.
    EXPECT_EQ(AnnotationRenderer::pixelRect({ 0.5, 0.5, 0.1, 0.1 }, { 10.5, 0, 100, 100 }), Rect(60, 50, 11, 10));
}

TEST(Luma, WeighsTheChannelsByRec601)
{
    EXPECT_DOUBLE_EQ(luma(Color { 1, 1, 1 }), 1);
    EXPECT_DOUBLE_EQ(luma(Color { 0, 0, 0 }), 0);
    EXPECT_DOUBLE_EQ(luma(Color { 1, 0, 0 }), 0.299);
    EXPECT_DOUBLE_EQ(luma(Color { 0, 1, 0 }), 0.587);
    EXPECT_NEAR(luma(QColor(Qt::white)), 1, 1e-9);
    EXPECT_DOUBLE_EQ(luma(QColor()), 0);
    // QColor keeps its channels as 16-bit integers, so one half is not exact and needs the
    // tolerance.
    EXPECT_NEAR(luma(QColor::fromHsvF(0, 0, 0.5)), 0.5, 1e-3);
}
