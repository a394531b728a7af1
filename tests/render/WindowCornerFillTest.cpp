#include "render/WindowCornerFill.h"

#include <QColorSpace>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;
using AnnotationRenderer::fillWindowCorners;

namespace {

const QRgb desktop = qRgb(255, 0, 255);
const QRgb titleBar = qRgb(40, 40, 44);
const QRgb body = qRgb(236, 236, 240);

// A window with rounded corners over a magenta desktop: a dark title bar above a light body.
QImage drawnWindow(const QRectF& window, double radius)
{
    QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
    image.fill(desktop);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(window, radius, radius);
    painter.setClipPath(outline);
    painter.fillRect(window, QColor(body));
    painter.fillRect(QRectF(window.x(), window.y(), window.width(), 28), QColor(titleBar));
    return image;
}

// Each pixel tells where it is: red = 10 × column, green = 10 × row.
QImage positionImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(10 * x, 10 * y, 0));
    return image;
}

}

TEST(FillWindowCorners, PaintsEachCornerWithTheColourBesideIt)
{
    const QRectF window(20, 20, 160, 110);
    const QImage shot = drawnWindow(window, 10);
    ASSERT_EQ(shot.pixel(20, 20), desktop); // the rounded corner shows the desktop

    const std::optional<QImage> filled = fillWindowCorners(shot, Rect(20, 20, 160, 110), 10);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->size(), shot.size());
    struct Case { QPoint p; QRgb expected; };
    for (const auto& [p, expected] : std::initializer_list<Case> {
             { { 20, 20 }, titleBar }, { { 179, 20 }, titleBar }, { { 20, 129 }, body }, { { 179, 129 }, body },
             { { 22, 21 }, titleBar }, { { 177, 128 }, body },
             // inside the quarter circles and elsewhere in the window nothing changes
             { { 30, 30 }, shot.pixel(30, 30) }, { { 100, 75 }, body },
             // outside the rectangle nothing changes
             { { 19, 19 }, desktop }, { { 180, 130 }, desktop }, { { 5, 140 }, desktop } })
        EXPECT_EQ(filled->pixel(p), expected) << p.x() << "," << p.y();

    // No pixel along the edges of the window is left magenta.
    for (int x = 20; x < 180; ++x)
        for (const int y : { 20, 129 })
            EXPECT_NE(filled->pixel(x, y), desktop) << x << "," << y;
}

TEST(FillWindowCorners, ReturnsTheInputWhenThereIsNothingToFill)
{
    const QImage shot = drawnWindow({ 20, 20, 160, 110 }, 10);
    for (const auto& [rect, radius] : std::initializer_list<std::pair<std::optional<Rect>, double>> {
             { std::nullopt, 0.9 }, { Rect(300, 300, 50, 50), 10 }, { Rect(-60, 0, 50, 50), 10 }, { Rect(10, 10, 0, 40), 10 } }) {
        const std::optional<QImage> result = fillWindowCorners(shot, rect, radius);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->cacheKey(), shot.cacheKey());
    }
}

TEST(FillWindowCorners, SamplesRelativeToTheRoundedRadius)
{
    // Radius 2.6: samples 5 pixels in from the sides and 3 rows in from the top and bottom; the
    // painted squares are 3.6 pixels wide, so each corner pixel is painted in full.
    const std::optional<QImage> filled = fillWindowCorners(positionImage(20, 20), std::nullopt, 2.6);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->pixel(0, 0), qRgb(50, 30, 0));
    EXPECT_EQ(filled->pixel(19, 0), qRgb(140, 30, 0));
    EXPECT_EQ(filled->pixel(0, 19), qRgb(50, 160, 0));
    EXPECT_EQ(filled->pixel(19, 19), qRgb(140, 160, 0));
    EXPECT_EQ(filled->pixel(10, 10), qRgb(100, 100, 0));
    EXPECT_EQ(filled->pixel(4, 0), qRgb(40, 0, 0)); // beyond the 3.6-pixel square
}

TEST(FillWindowCorners, LimitsTheRadiusToHalfTheShorterSide)
{
    // A 20 × 10 rectangle with radius 100 is filled as with radius 5: the sample lies 7 pixels in.
    const QImage image = positionImage(40, 30);
    const std::optional<QImage> filled = fillWindowCorners(image, Rect(10, 10, 20, 10), 100);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->pixel(10, 10), qRgb(170, 130, 0));
    EXPECT_EQ(filled->pixel(29, 19), qRgb(220, 160, 0));
    EXPECT_EQ(filled->pixel(9, 9), image.pixel(9, 9));
}

TEST(FillWindowCorners, ClampsSamplesIntoASmallImage)
{
    // In a 4 × 4 picture the samples would fall outside; clamped, the top-left corner reads (3, 3).
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    image.setPixel(3, 3, qRgb(255, 255, 255));
    const std::optional<QImage> filled = fillWindowCorners(image, std::nullopt, 2);
    ASSERT_TRUE(filled);
    EXPECT_GT(qRed(filled->pixel(0, 0)), 0);
    EXPECT_EQ(filled->pixel(3, 0), qRgb(0, 0, 0));
}

TEST(FillWindowCorners, UsesTheStoredPremultipliedBytes)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 100, 50, 128));
    const QRgb stored = image.pixel(10, 10);
    const std::optional<QImage> filled = fillWindowCorners(image, std::nullopt, 8);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->pixel(0, 0), qRgb(qRed(stored), qGreen(stored), qBlue(stored)));
    EXPECT_LT(qRed(stored), 120); // a darker, opaque corner
}

namespace {

// Filling corners in place, one at a time, gives the picture of one fill of all four, and each
// corner's fill stays inside the area it reports.
TEST(WindowCornerFill, InPlaceCornersMatchTheWholeFillWithinTheirAreas)
{
    using namespace AnnotationRenderer;
    const QImage window = drawnWindow(QRectF(20.5, 10.5, 160, 120), 14);
    const std::optional<Rect> rect = Rect(20, 10, 161, 121);
    const QImage whole = *fillWindowCorners(window, rect, 14);
    const std::array<QRect, 4> areas = windowCornerAreas(window.size(), rect, 14);
    QImage stepwise = window;
    for (size_t i = 0; i < 4; ++i) {
        WindowCornerSet only {};
        only[i] = true;
        QImage one = window;
        ASSERT_TRUE(fillWindowCornersInPlace(one, rect, 14, only));
        ASSERT_TRUE(fillWindowCornersInPlace(stepwise, rect, 14, only));
        for (int y = 0; y < window.height(); ++y)
            for (int x = 0; x < window.width(); ++x)
                if (one.pixel(x, y) != window.pixel(x, y)) {
                    ASSERT_TRUE(areas[i].contains(x, y)) << "corner " << i << " painted " << x << "," << y;
                }
    }
    stepwise.setColorSpace(whole.colorSpace()); // the whole fill tags its copy as sRGB
    EXPECT_EQ(stepwise, whole);
    EXPECT_EQ(windowCornerAreas(window.size(), rect, 0.5), (std::array<QRect, 4> {}));
}

}
