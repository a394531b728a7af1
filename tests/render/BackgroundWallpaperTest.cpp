#include "render/BackgroundWallpaper.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;

namespace {

constexpr int W = 400;
constexpr int H = 300;

QImage wallpaper(int index, int width = W, int height = H)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawWallpaper(index, painter, Rect(0, 0, width, height));
    return image;
}

struct Rgb8 {
    int r, g, b;
};

Rgb8 hex(std::uint32_t v) { return { int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF) }; }

// Each later colour laid over the earlier ones at `alpha`.
Rgb8 over(Rgb8 below, Rgb8 above, double alpha)
{
    auto mix = [&](int b, int a) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return { mix(below.r, above.r), mix(below.g, above.g), mix(below.b, above.b) };
}

::testing::AssertionResult near(QRgb pixel, Rgb8 expected, int tolerance = 3)
{
    if (std::abs(qRed(pixel) - expected.r) <= tolerance && std::abs(qGreen(pixel) - expected.g) <= tolerance
        && std::abs(qBlue(pixel) - expected.b) <= tolerance && qAlpha(pixel) == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel) << ","
                                         << qAlpha(pixel) << " expected " << expected.r << "," << expected.g << "," << expected.b;
}

}

TEST(Wallpaper, RecipesShowTheirColoursAtKnownPoints)
{
    struct Probe { int index; int x; int y; Rgb8 colour; };
    const Rgb8 wavesBottom = [] {
        Rgb8 c = hex(0xBAE6FD);
        for (std::uint32_t wave : { 0x7DD3FCu, 0x38BDF8u, 0x0EA5E9u, 0x0369A1u })
            c = over(c, hex(wave), 0.85);
        return c;
    }();
    const Rgb8 oceanBottom = [] {
        Rgb8 c = hex(0x0E7490);
        for (std::uint32_t wave : { 0x0E7490u, 0x155E75u, 0x164E63u })
            c = over(c, hex(wave), 0.85);
        return c;
    }();
    // A glow's opacity falls linearly from its centre to its radius.
    const double reach = 1 - std::hypot(300 - 120.5, 120 - 90.5) / 200;
    const Rgb8 aurora = over(hex(0x38D9A9), hex(0x845EF7), reach);
    for (const auto& [index, x, y, colour] : std::initializer_list<Probe> {
             { 0, 200, 0, hex(0xFCE5CD) },   // Dunes: the sky at the top edge
             { 0, 60, 290, hex(0xF6B26B) },  // the left hill (centre 60, 375, radius 200)
             { 0, 360, 290, hex(0xE69138) }, // the right hill
             { 1, 20, 250, hex(0x2F855A) },  // Lake: the green hill (centre 100, 360, radius 168)
             { 1, 260, 295, hex(0x2B6CB0) }, // the blue water
             { 2, 300, 120, hex(0x845EF7) }, // Aurora: a glow is its full colour at its centre
             { 2, 120, 90, aurora },         // where the second glow still reaches a little
             { 2, 5, 295, hex(0x1A2250) },   // beyond both glows the night shows
             { 3, 280, 180, hex(0xFFC6FF) }, // Bloom
             { 4, 280, 60, hex(0x6B7280) },  // Slate
             { 4, 0, 299, hex(0x111827) },
             { 5, 200, 299, wavesBottom },   // Waves: all four waves show through one another
             { 5, 200, 0, hex(0xE0F2FE) },
             { 6, 200, 255, hex(0xFDE68A) }, // Haze: its third glow
             { 7, 2, 298, hex(0x3B0764) },   // Peaks: the last ridge covers the bottom
             { 7, 200, 0, hex(0xFDE68A) },
             { 8, 320, 60, hex(0x22D3EE) },  // Ocean: its glow
             { 8, 200, 299, oceanBottom },
         })
        EXPECT_TRUE(near(wallpaper(index).pixel(x, std::min(y, H - 1)), colour)) << "wallpaper " << index << " at " << x << "," << y;
}

TEST(Wallpaper, PeaksAlternateFromLayerToLayer)
{
    const QImage peaks = wallpaper(7);
    // The first ridge peaks at the left edge (0.43 of the height) and dips at a sixth of the width
    // (0.57), where the second ridge peaks (0.56).
    EXPECT_TRUE(near(peaks.pixel(1, int(0.47 * H)), hex(0x7C3AED)));
    EXPECT_TRUE(near(peaks.pixel(W / 6, int(0.60 * H)), hex(0x5B21B6)));
}

TEST(Wallpaper, EveryOtherIndexDrawsOcean)
{
    const QImage ocean = wallpaper(8);
    for (int index : { 9, 12, 999, -1 })
        EXPECT_EQ(wallpaper(index), ocean) << index;
    EXPECT_NE(wallpaper(7), ocean);
}

TEST(Wallpaper, StaysInsideItsRectangle)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawWallpaper(0, painter, Rect(50, 50, 100, 50)); // the hills' discs reach far below
    painter.end();
    EXPECT_EQ(qAlpha(image.pixel(100, 110)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 45)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 75)), 255);
}

TEST(DiagonalGradient, RunsFromTheTopLeftToTheBottomRightCorner)
{
    const QGradientStops stops { { 0, QColor(255, 0, 0) }, { 1, QColor(0, 0, 255) } };
    for (const QSize size : { QSize(100, 100), QSize(400, 100), QSize(100, 300) }) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawDiagonalGradient(stops, painter, Rect(0, 0, size.width(), size.height()));
        painter.end();
        EXPECT_TRUE(near(image.pixel(0, 0), { 255, 0, 0 }, 4)) << size.width();
        EXPECT_TRUE(near(image.pixel(size.width() - 1, size.height() - 1), { 0, 0, 255 }, 4)) << size.width();
        // The top-right corner lies as far along as its projection onto the diagonal.
        const double d = (size.width() + size.height()) * 0.25;
        const double t = ((size.width() - 0.5 - (size.width() / 2.0 - d)) + (0.5 - (size.height() / 2.0 - d))) / (4 * d);
        const Rgb8 mixed { int(std::lround(255 * (1 - t))), 0, int(std::lround(255 * t)) };
        EXPECT_TRUE(near(image.pixel(size.width() - 1, 0), mixed, 4)) << size.width();
    }
}

TEST(DiagonalGradient, DrawsNothingWithoutStops)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawDiagonalGradient({}, painter, Rect(0, 0, 10, 10));
    painter.end();
    EXPECT_EQ(image.pixel(5, 5), 0u);
}
