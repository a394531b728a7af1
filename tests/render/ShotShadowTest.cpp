/*
 * Compares shadow masks built in different ways from the same shape. The outline's own mask is the
 * reference, both for the rounded rectangle's quicker route and for a mask taken from a picture's
 * alpha. Size, origin and reduction factor must match before the pixel values mean anything, since
 * they decide where each mask pixel lands on the canvas. The last test feeds a handmade mask to
 * the tinting step and checks both the colours and the rectangle they are to fill.
 */
#include "render/RoundedRect.h"
#include "render/ShotShadow.h"

#include <QColor>
#include <QPainter>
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

// Walks the size of the first mask and reads the second at the same places, so the callers assert
// equal sizes first. Both must hold one byte per pixel.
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
    // The shapes run from 40 × 30 to 5120 × 2880. The capsule's radius of 200 exceeds half its
    // height of 120, and a radius of 0 leaves plain corners, so both ends of the radius range are
    // covered.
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
        // No tolerance here: the quicker route has to give the very same bytes as blurring the
        // whole outline.
        EXPECT_EQ(largestDifference(widened.mask, whole.mask), 0);
    }
    // Without blur, or with a fully transparent colour, there is no mask to make and a null one
    // comes back.
    EXPECT_TRUE(roundedRectShadowMask(QRectF(0, 0, 100, 100), 10, Shadow { colour, {}, 0 }).mask.isNull());
    EXPECT_TRUE(roundedRectShadowMask(QRectF(0, 0, 100, 100), 10, Shadow { QColor(0, 0, 0, 0), {}, 10 }).mask.isNull());
}

// A picture's alpha at 1:1 is averaged straight into the reduced mask: it casts the shadow of its
// outline at every reduction, wherever it lies against the mask's blocks.
TEST(ShotShadow, PictureCastsTheShadowOfItsOutline)
{
    // The least reduction is a lower bound passed to both routes; a large blur may reduce the mask
    // further, as in the last case, which asks for 1.
    struct Case {
        const char* name;
        QPoint at;
        double blur;
        int leastReduction;
    };
    const Case cases[] = {
        { "full size", { 0, 0 }, 10, 1 },
        { "halved on request", { 3, 5 }, 14, 2 },
        { "halved on request, odd place", { -7, 11 }, 14, 2 },
        { "reduced by its blur", { 1, 2 }, 80, 1 },
    };
    QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Spanning the whole picture, so that both masks cover the same canvas.
    const QPainterPath outline = roundedRectPath(QRectF(0, 0, 300, 200), 30);
    {
        QPainter painter(&picture);
        // Antialiasing leaves partly covered pixels along the corners, so the alpha holds more
        // than 0 and 255.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(outline, Qt::black);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shadow shadow { QColor(0, 0, 0, 60), Point { 0, 6 }, c.blur };
        // The target has the picture's own size, which keeps it at 1:1. The outline is moved by
        // the same offset below, so both shapes lie at the same place.
        const ShadowMask cast = shadowMask(picture, QRect(c.at, picture.size()), shadow, c.leastReduction);
        const ShadowMask expected = shadowMask(outline.translated(c.at), shadow, c.leastReduction);
        ASSERT_FALSE(cast.mask.isNull());
        ASSERT_EQ(cast.mask.size(), expected.mask.size());
        EXPECT_EQ(cast.origin, expected.origin);
        EXPECT_EQ(cast.factor, expected.factor);
        // Placement has to agree exactly, but the values may differ by up to 2 of 255.
        EXPECT_LE(largestDifference(cast.mask, expected.mask), 2);
    }
}

// Rows alike and rows that differ are tinted pixel by pixel with the premultiplied colour.
TEST(ShotShadow, TintedIsTheColourScaledByTheMask)
{
    ShadowMask shadow;
    shadow.mask = QImage(7, 6, QImage::Format_Alpha8);
    // The third row differs from the second in its last pixel alone, so treating rows as alike is
    // right only after comparing them to the end. The full rows must give the premultiplied colour
    // itself.
    const uchar rows[6][7] = {
        { 0, 10, 20, 30, 40, 50, 60 },
        { 0, 10, 20, 30, 40, 50, 60 },
        { 0, 10, 20, 30, 40, 50, 61 },
        { 255, 255, 255, 255, 255, 255, 255 },
        { 255, 255, 255, 255, 255, 255, 255 },
        { 1, 2, 3, 4, 5, 6, 7 },
    };
    // Copied row by row because QImage pads its lines to four bytes: 7 pixels take 8 bytes, and
    // one copy of the whole table would shift the later rows.
    for (int y = 0; y < 6; ++y)
        std::copy_n(rows[y], 7, shadow.mask.scanLine(y));
    shadow.origin = QPointF(-4, 3);
    shadow.factor = 3;
    const QColor colour(40, 40, 80, 36);
    const TintedShadow result = tinted(shadow, colour);
    ASSERT_EQ(result.image.size(), QSize(7, 6));
    // The factor scales the size but not the origin: 7 × 3 = 21 and 6 × 3 = 18, still placed at
    // (-4, 3).
    EXPECT_EQ(result.target, QRectF(-4, 3, 21, 18));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            const QRgb pixel = result.image.pixel(x, y);
            // The colour is premultiplied before the mask scales it: blue 80 at alpha 36 becomes
            // 11, and a mask value of 60 then leaves about 2.6.
            const QColor expected = QColor::fromRgba(qPremultiply(colour.rgba()));
            const int m = rows[y][x];
            // Half a step is what rounding to the nearest whole value can cost; the extra 0.01
            // absorbs floating-point error.
            EXPECT_NEAR(qAlpha(pixel), expected.alpha() * m / 255.0, 0.51) << x << ", " << y;
            EXPECT_NEAR(qBlue(pixel), expected.blue() * m / 255.0, 0.51) << x << ", " << y;
        }
    }
}
