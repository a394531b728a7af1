#include "render/RoundedRect.h"
#include "render/ShotShadow.h"

#include <QColor>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

struct RoundedCase {
    const char* name;
    QRectF rect;
    double radius;
    double blur;
};

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
    return largest;
}

}

// The widened small shadow is the shadow of the whole outline: sizes, origins and reductions alike.
TEST(ShotShadow, RoundedRectangleShadowIsTheOutlinesShadow)
{
    const RoundedCase cases[] = {
        { "canvas at ratio 1", QRectF(0, 0, 1175, 844), 10, 15 },
        { "canvas at ratio 2", QRectF(0, 0, 2350, 1688), 20, 30 },
        { "fractional size and place", QRectF(3.3, 7.9, 1060.4, 596.7), 12.5, 15 },
        { "reduced mask", QRectF(0.5, 0, 2200.25, 1300.75), 24, 60 },
        { "reduced twice", QRectF(0, 0, 5120, 2880), 40, 300 },
        { "capsule", QRectF(0, 0, 900, 120), 200, 20 },
        { "square corners", QRectF(0, 0, 800, 600), 0, 12 },
        { "too small to widen", QRectF(0, 0, 40, 30), 6, 15 },
        { "long and thin", QRectF(0, 0, 3000, 16), 4, 10 },
    };
    const QColor colour(0, 0, 0, 60);
    for (const RoundedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Shadow shadow { colour, Point { 0, 8 }, c.blur };
        const ShadowMask widened = roundedRectShadowMask(c.rect, c.radius, shadow);
        const ShadowMask whole = shadowMask(roundedRectPath(c.rect, c.radius), shadow);
        ASSERT_FALSE(widened.mask.isNull());
        ASSERT_EQ(widened.mask.size(), whole.mask.size());
        EXPECT_EQ(widened.origin, whole.origin);
        EXPECT_EQ(widened.factor, whole.factor);
        EXPECT_EQ(largestDifference(widened.mask, whole.mask), 0);
    }
    EXPECT_TRUE(roundedRectShadowMask(QRectF(0, 0, 100, 100), 10, Shadow { colour, {}, 0 }).mask.isNull());
    EXPECT_TRUE(roundedRectShadowMask(QRectF(0, 0, 100, 100), 10, Shadow { QColor(0, 0, 0, 0), {}, 10 }).mask.isNull());
}

// Rows alike and rows that differ are tinted pixel by pixel with the premultiplied colour.
TEST(ShotShadow, TintedIsTheColourScaledByTheMask)
{
    ShadowMask shadow;
    shadow.mask = QImage(7, 6, QImage::Format_Alpha8);
    const uchar rows[6][7] = {
        { 0, 10, 20, 30, 40, 50, 60 },
        { 0, 10, 20, 30, 40, 50, 60 },
        { 0, 10, 20, 30, 40, 50, 61 },
        { 255, 255, 255, 255, 255, 255, 255 },
        { 255, 255, 255, 255, 255, 255, 255 },
        { 1, 2, 3, 4, 5, 6, 7 },
    };
    for (int y = 0; y < 6; ++y)
        std::copy_n(rows[y], 7, shadow.mask.scanLine(y));
    shadow.origin = QPointF(-4, 3);
    shadow.factor = 3;
    const QColor colour(40, 40, 80, 36);
    const TintedShadow result = tinted(shadow, colour);
    ASSERT_EQ(result.image.size(), QSize(7, 6));
    EXPECT_EQ(result.target, QRectF(-4, 3, 21, 18));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            const QRgb pixel = result.image.pixel(x, y);
            const QColor expected = QColor::fromRgba(qPremultiply(colour.rgba()));
            const int m = rows[y][x];
            EXPECT_NEAR(qAlpha(pixel), expected.alpha() * m / 255.0, 0.51) << x << ", " << y;
            EXPECT_NEAR(qBlue(pixel), expected.blue() * m / 255.0, 0.51) << x << ", " << y;
        }
    }
}
