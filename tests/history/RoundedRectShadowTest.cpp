/*
 * Compares the shadow drawn by RoundedRectShadow with a plain full-size blur of the same shape.
 * Both helpers return images of the same size in device pixels, so they can be compared pixel by
 * pixel. The second test samples one row across the left edge, then checks when the tile is kept
 * and when it changes.
 */
#include "history/RoundedRectShadow.h"
#include "render/ShadowBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The shadow of a rounded rectangle blurred at its full size, as the render pipeline casts it.
QImage referenceShadow(QSize canvas, const QRectF& rect, qreal corner, qreal blur, QColor colour, qreal ratio)
{
    const QRect device(QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
        QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
    QImage shape(device.size(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner scope ends this painter before drawShadow uses the shape.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(), QSizeF(device.size())), corner * ratio, corner * ratio);
        painter.fillPath(path, Qt::black);
    }
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawShadow(painter, shape, device.topLeft(), Shadow { colour, {}, blur * ratio });
    return image;
}

QImage slicedShadow(QSize canvas, const QRectF& rect, RoundedRectShadow& shadow, qreal ratio)
{
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the rectangle stays in logical units: at ratio 2 a 320 × 200 canvas has
    // 640 × 400 pixels, and x = 30 lands on pixel 60.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    shadow.paint(painter, rect);
    return image;
}

}

TEST(RoundedRectShadow, NineSlicesMatchTheShadowBlurredAtFullSize)
{
    const QColor colour = QColor::fromRgbF(0, 0, 0, 0.33f);
    RoundedRectShadow shadow(6, 6, colour);
    for (const qreal ratio : { 1.0, 2.0 }) {
        for (const QRectF& rect : { QRectF(30, 25, 240, 130), QRectF(20, 20, 41, 33) }) {
            const QSize canvas(320, 200);
            const QImage expected = referenceShadow(canvas, rect, 6, 6, colour, ratio);
            const QImage drawn = slicedShadow(canvas, rect, shadow, ratio);
            int worst = 0;
            // Alpha alone is compared: the shadow is black, so its strength shows nowhere else.
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    worst = std::max(worst, std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
            EXPECT_LE(worst, 3) << "ratio " << ratio << ", " << rect.width() << "×" << rect.height();
        }
    }
}

TEST(RoundedRectShadow, FadesOutwardsOverTheBlurAndIsMadeOncePerDensity)
{
    RoundedRectShadow shadow(6, 6, QColor::fromRgbF(0, 0, 0, 0.33f));
    const QImage drawn = slicedShadow({ 300, 200 }, QRectF(50, 50, 200, 100), shadow, 1);
    // Along the middle of the left edge: full strength inside, about half at the edge, then less
    // and less for some pixels, and nothing beyond the blur's reach.
    const int y = 100;
    // Full strength is 0.33 × 255, about 84; half of that, 42, is expected at the edge, with a
    // wider tolerance where alpha changes quickly between pixels.
    EXPECT_NEAR(qAlpha(drawn.pixel(60, y)), 84, 3);
    EXPECT_NEAR(qAlpha(drawn.pixel(50, y)), 42, 8);
    int previous = 255;
    for (int x = 50; x >= 45; --x) {
        const int alpha = qAlpha(drawn.pixel(x, y));
        EXPECT_LT(alpha, previous) << x;
        previous = alpha;
    }
    // x = 35 lies 15 pixels outside the edge, two and a half times the blur of 6.
    EXPECT_EQ(qAlpha(drawn.pixel(35, y)), 0);

    // A QImage's cache key changes when its pixels are modified, so an equal key later shows the
    // tile was kept.
    const qint64 tile = shadow.tile().cacheKey();
    slicedShadow({ 300, 200 }, QRectF(10, 10, 120, 170), shadow, 1);
    EXPECT_EQ(shadow.tile().cacheKey(), tile) << "another size draws the same tile";
    slicedShadow({ 300, 200 }, QRectF(10, 10, 120, 170), shadow, 2);
    EXPECT_EQ(shadow.tile().devicePixelRatio(), 2);
}
