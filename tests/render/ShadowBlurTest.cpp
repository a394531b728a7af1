#include "render/ShadowBlur.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A mask holding one opaque vertical bar `bar` pixels wide, blurred; returns the spread (standard
// deviation) of the middle row's profile less the bar's own, and its mass in bar widths (the bar's
// far ends fade, the middle does not).
std::pair<double, double> blurredBarSpread(int width, int bar, double sigma)
{
    QImage mask(width, width, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = 0; y < mask.height(); ++y)
        std::fill_n(mask.scanLine(y) + width / 2, bar, uint8_t(255));
    blurAlphaMask(mask, sigma);
    const uint8_t* row = mask.constScanLine(width / 2);
    double mass = 0, mean = 0;
    for (int x = 0; x < width; ++x) {
        mass += row[x];
        mean += row[x] * double(x);
    }
    mean /= mass;
    double variance = 0;
    for (int x = 0; x < width; ++x)
        variance += row[x] * (x - mean) * (x - mean);
    return { std::sqrt(variance / mass - (double(bar) * bar - 1) / 12), mass / 255 / bar };
}

}

TEST(ShadowBlur, SpreadsLikeAGaussianOfTheGivenDeviation)
{
    // Small radii are blurred in full, large ones at a reduced size: both must spread alike.
    for (const double sigma : { 2.0, 5.0, 12.0, 30.0, 60.0 }) {
        const auto [spread, mass] = blurredBarSpread(int(sigma * 12) + 64, std::max(1, int(sigma / 2)), sigma);
        EXPECT_NEAR(spread, sigma, 0.1 * sigma + 0.3) << sigma;
        EXPECT_NEAR(mass, 1.0, 0.1) << sigma;
    }
}

TEST(ShadowBlur, AFlatAreaStaysFlatAndTheMaskKeepsItsSize)
{
    QImage mask(300, 200, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = 50; y < 150; ++y)
        std::fill_n(mask.scanLine(y) + 50, 200, uint8_t(200));
    blurAlphaMask(mask, 20);
    EXPECT_EQ(mask.size(), QSize(300, 200));
    EXPECT_NEAR(mask.constScanLine(100)[150], 200, 3); // the middle stays as it was
    EXPECT_NEAR(mask.constScanLine(100)[50], 100, 12); // the edge is half way
    EXPECT_LT(mask.constScanLine(100)[5], 10);
}

TEST(ShadowBlur, CastShadowIsOffsetTintedAndGrown)
{
    QImage shape(40, 40, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::white);
    QPoint origin;
    const Shadow shadow { QColor(0, 0, 0, 128), { 0, 10 }, 8 };
    const QImage cast = castShadow(shape, shadow, &origin);
    const int margin = 13; // ceil(3 · 4) + 1
    EXPECT_EQ(cast.size(), QSize(40 + 2 * margin, 40 + 2 * margin));
    EXPECT_EQ(origin, QPoint(-margin, 10 - margin));
    const QRgb centre = cast.pixel(cast.width() / 2, cast.height() / 2);
    EXPECT_EQ(qRed(centre), 0);
    EXPECT_NEAR(qAlpha(centre), 128, 2);
    EXPECT_EQ(qAlpha(cast.pixel(0, 0)), 0);

    // Drawn through a painter, the shadow lands below the shape by the offset.
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.translate(30, 0); // ignored: the shadow is placed in device pixels
        drawShadow(p, shape, QPoint(80, 80), shadow);
    }
    EXPECT_LT(qRed(canvas.pixel(100, 123)), 160); // below the shape, inside the offset shadow
    EXPECT_GT(qRed(canvas.pixel(100, 75)), 250);  // above it, nothing
}

// Pixels the caller covers with opaque ones are left out of the shadow: covered, the picture is the
// same as with the whole shadow, and what lies outside them is the whole shadow's, for small blurs
// made at full size and large ones made reduced.
TEST(ShadowBlur, HiddenPixelsAreLeftOutAndTheCoveredPictureIsUnchanged)
{
    for (const double blur : { 6.0, 60.0 }) {
        QImage plate(300, 120, QImage::Format_ARGB32_Premultiplied);
        plate.fill(Qt::white);
        QImage backdrop(500, 320, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < backdrop.height(); ++y)
            for (int x = 0; x < backdrop.width(); ++x)
                backdrop.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
        const Shadow shadow { QColor(0, 0, 0, 77), { 0, 20 }, blur };
        const QPoint at(100, 90);
        const QRect hidden(at + QPoint(10, 10), QSize(280, 100));
        const auto drawn = [&](const QRect& left, bool covered) {
            QImage picture = backdrop.copy();
            QPainter painter(&picture);
            drawShadow(painter, plate, at, shadow, left);
            if (covered)
                painter.drawImage(at, plate);
            return picture;
        };
        EXPECT_EQ(drawn(hidden, true), drawn({}, true)) << blur;
        const QImage apart = drawn(hidden, false), whole = drawn({}, false);
        EXPECT_EQ(apart.copy(hidden), backdrop.copy(hidden)) << blur;
        QImage outside = apart;
        QPainter(&outside).drawImage(hidden.topLeft(), whole.copy(hidden));
        EXPECT_EQ(outside, whole) << blur;
    }
}
