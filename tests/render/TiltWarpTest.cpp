/*
 * Checks drawWarped, which paints a source image onto a canvas through a 3 × 3 matrix with an
 * optional corner radius. The tests build small images in memory, draw, and read single pixels
 * back. Where a target rectangle is involved, sourceToTilted turns the source's size, that
 * rectangle and a tilt into the matrix; the other tests pass a matrix directly.
 */
#include "render/TiltWarp.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Each pixel tells where it is: red = column, green = row.
QImage positionImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x, y, 128));
    return image;
}

QImage transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}

TEST(TiltWarp, AWholePixelShiftCopiesTheSourceExactly)
{
    const QImage source = positionImage(60, 40);
    QImage canvas = transparent(100, 80);
    // With the identity as tilt, the source lands unscaled on columns 20–79 and rows 10–49. The
    // four probes after the loop lie one pixel outside: columns 19 and 80, rows 9 and 50.
    ASSERT_TRUE(drawWarped(canvas, source, sourceToTilted({ 60, 40 }, Rect(20, 10, 60, 40), identityMatrix3x3), 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(canvas.pixel(x + 20, y + 10), source.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(canvas.pixel(19, 30), 0u);
    EXPECT_EQ(canvas.pixel(80, 30), 0u);
    EXPECT_EQ(canvas.pixel(50, 9), 0u);
    EXPECT_EQ(canvas.pixel(50, 50), 0u);
}

TEST(TiltWarp, DrawsOverWhatIsThereAndRoundsTheCorners)
{
    QImage source(40, 40, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgb(255, 0, 0));
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(drawWarped(canvas, source, identityMatrix3x3, 10));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 255));
    // Measured at the pixel's centre, (2.5, 2.5) lies 10.6 from the corner's centre (10, 10),
    // beyond the radius of 10.
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 0, 0)); // (5.5, 5.5) lies 6.4 from the corner's centre
    EXPECT_EQ(canvas.pixel(20, 0), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(39, 39), qRgb(0, 0, 255));
    // (1.5, 5.5) lies 9.6 from that centre, within half a pixel of the arc.
    const QRgb edge = canvas.pixel(1, 5); // on the arc: a mix
    EXPECT_GT(qRed(edge), 0);
    EXPECT_GT(qBlue(edge), 0);
}

TEST(TiltWarp, FollowsTheTiltMatrix)
{
    Mockup3D tilt;
    tilt.on = true;
    const Rect target(100, 50, 400, 300);
    const Matrix3x3 m = tilt.transform(target);
    QImage source(400, 300, QImage::Format_ARGB32_Premultiplied);
    source.fill(qRgb(255, 0, 0));
    QImage canvas = transparent(600, 400);
    ASSERT_TRUE(drawWarped(canvas, source, sourceToTilted({ 400, 300 }, target, m), 0));
    // Each projected corner lies on the card's edge; a little inside it is red, a little outside empty.
    const Point centre = target.center();
    for (const Point corner : { Point { 100, 50 }, Point { 500, 50 }, Point { 100, 350 }, Point { 500, 350 } }) {
        const Point p = projectPoint(m, corner.x, corner.y);
        // Scaling the vector to the centre by 4 / its length gives a step of 4 pixels, which
        // clears the blended edge.
        const Point inside = p + (centre - p) * (4 / centre.distanceTo(p));
        const Point outside = p - (centre - p) * (4 / centre.distanceTo(p));
        EXPECT_EQ(canvas.pixel(int(inside.x), int(inside.y)), qRgb(255, 0, 0)) << corner.x << "," << corner.y;
        EXPECT_EQ(canvas.pixel(int(outside.x), int(outside.y)), 0u) << corner.x << "," << corner.y;
    }
}

TEST(TiltWarp, RefusesMapsItCannotDraw)
{
    const QImage source = positionImage(20, 20);
    QImage canvas = transparent(40, 40);
    // Both output coordinates equal the source's x, so the picture collapses onto a line and no
    // inverse exists.
    const Matrix3x3 singular { 1, 0, 0, 1, 0, 0, 0, 0, 1 };
    EXPECT_FALSE(drawWarped(canvas, source, singular, 0));
    // w = 0.1x − 1 is zero at x = 10, halfway across the source.
    const Matrix3x3 behind { 1, 0, 0, 0, 1, 0, 0.1, 0, -1 }; // w changes sign across the source
    EXPECT_FALSE(drawWarped(canvas, source, behind, 0));
    EXPECT_EQ(canvas, transparent(40, 40));
}
