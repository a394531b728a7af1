/*
 * Checks areaAveraged, which shrinks a picture into a fractional target rectangle and returns only
 * the requested whole-pixel part of the result. One test compares random parts with the complete
 * result, others use pictures whose mean can be worked out by hand, and the last compares with
 * Qt's smooth scaling. The noise pictures are compared only with results made from the same
 * picture, so no expected number depends on their content.
 */
#include "render/AreaAverage.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace pixoranda {
namespace {

// Noise with some opaque, some translucent and some clear pixels, premultiplied.
QImage noise(QSize size, unsigned seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // About a third of the pixels are forced opaque and the rest take any alpha from 0 to
            // 255. They are premultiplied because the format requires colour values no larger than
            // alpha.
            const int a = int(random() % 3 == 0 ? 255 : random() % 256);
            line[x] = qPremultiply(qRgba(int(random() % 256), int(random() % 256), int(random() % 256), a));
        }
    }
    return image;
}

// The largest gap in any one channel, alpha included. It walks the size of the first image, so the
// second must be at least as large.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return largest;
}

TEST(AreaAverage, AnyPartMatchesTheSamePartOfTheWholeBitForBit)
{
    const QImage source = noise({ 613, 401 }, 7);
    struct Case { const char* name; QRectF target; };
    for (const Case& c : { Case { "shrunk by 5.3 at a fractional origin", QRectF(10.4, 7.7, 115.6, 75.6) },
             Case { "shrunk unevenly", QRectF(-3.25, 2.5, 300, 96.1) },
             Case { "by exactly 2", QRectF(0, 0, 306.5, 200.5) } }) {
        // Two pixels wider than the target on each side, so the comparison also covers partly
        // covered border pixels and the clear ones beyond them.
        const QRect all = c.target.toAlignedRect().adjusted(-2, -2, 2, 2);
        const QImage whole = areaAveraged(source, c.target, all);
        ASSERT_EQ(whole.size(), all.size()) << c.name;
        std::mt19937 random(3);
        for (int i = 0; i < 20; ++i) {
            const int x = all.left() + int(random() % unsigned(all.width())), y = all.top() + int(random() % unsigned(all.height()));
            // The origin lies inside the whole but the size may reach past it, so only the overlap
            // is compared. That overlap is never empty, as it holds at least the origin.
            const QRect part(x, y, 1 + int(random() % 40), 1 + int(random() % 30));
            const QImage made = areaAveraged(source, c.target, part);
            ASSERT_EQ(made.size(), part.size());
            const QRect inside = part & all;
            // Each result starts at its own top-left corner. In the first case the whole starts at
            // (8, 5), so a part at (30, 20) has its first pixel at (22, 15) of the whole.
            EXPECT_EQ(made.copy(inside.translated(-part.topLeft())), whole.copy(inside.translated(-all.topLeft())))
                << c.name << " part " << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        }
    }
}

TEST(AreaAverage, EachPixelIsTheMeanOfWhatLiesUnderIt)
{
    // A 2 × 2 checker of black and white shrunk by 2 is mid grey; a flat colour stays exactly itself.
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage grey = areaAveraged(checker, QRectF(0, 0, 32, 32), QRect(0, 0, 32, 32));
    // Each result pixel covers two black and two white pixels, a mean of 127.5, so either rounding
    // is accepted. The source has no alpha channel, yet the result must be opaque.
    for (const QPoint p : { QPoint(0, 0), QPoint(17, 5), QPoint(31, 31) }) {
        EXPECT_NEAR(qRed(grey.pixel(p)), 128, 1);
        EXPECT_EQ(qAlpha(grey.pixel(p)), 255);
    }
    QImage flat(500, 300, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qPremultiply(qRgba(200, 90, 30, 170)));
    // The target runs from 0.3 to 71.6 across and from 0.6 to 40.7 down, so the requested pixels
    // are all fully covered. Their fractional weights must add up to exactly one, or the flat
    // colour would drift.
    const QImage shrunk = areaAveraged(flat, QRectF(0.3, 0.6, 71.3, 40.1), QRect(1, 1, 70, 39));
    for (int y = 0; y < shrunk.height(); ++y)
        for (int x = 0; x < shrunk.width(); ++x)
            ASSERT_EQ(shrunk.pixel(x, y), flat.pixel(0, 0)) << x << "," << y;

    // Two columns, left red and right blue, shrunk to one pixel that straddles the edge unevenly.
    QImage halves(40, 10, QImage::Format_ARGB32_Premultiplied);
    halves.fill(QColor(255, 0, 0));
    QPainter(&halves).fillRect(10, 0, 30, 10, QColor(0, 0, 255));
    // Ten of the 40 columns are red and 30 are blue, so red is 255 / 4 = 63.75 and blue 191.25.
    const QRgb mixed = areaAveraged(halves, QRectF(0, 0, 1, 1), QRect(0, 0, 1, 1)).pixel(0, 0);
    EXPECT_NEAR(qRed(mixed), 64, 1);
    EXPECT_NEAR(qBlue(mixed), 191, 1);
}

TEST(AreaAverage, PixelsBeyondTheTargetAreClearAndOtherFormatsAverageAlike)
{
    const QImage source = noise({ 300, 200 }, 11);
    const QRectF target(20, 10, 60, 40);
    const QImage made = areaAveraged(source, target, QRect(0, 0, 100, 60));
    EXPECT_EQ(made.pixel(5, 5), 0u);
    EXPECT_EQ(made.pixel(90, 55), 0u);
    EXPECT_NE(qAlpha(made.pixel(50, 30)), 0);

    // Straight alpha and three-byte pictures are converted, not averaged as they are stored.
    const QImage straight = source.convertToFormat(QImage::Format_ARGB32);
    // Going to straight alpha and back rounds the colours, so a difference of 1 is allowed. The
    // opaque picture below loses nothing in its conversion and must match exactly.
    EXPECT_LE(largestDifference(areaAveraged(straight, target, QRect(20, 10, 60, 40)),
                  areaAveraged(source, target, QRect(20, 10, 60, 40))),
        1);
    const QImage opaque = noise({ 300, 200 }, 5).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(areaAveraged(opaque.convertToFormat(QImage::Format_RGB888), target, QRect(20, 10, 60, 40)),
        areaAveraged(opaque, target, QRect(20, 10, 60, 40)));

    // A target without width and a source without pixels both give a null image.
    EXPECT_TRUE(areaAveraged(source, QRectF(0, 0, 0, 10), QRect(0, 0, 5, 5)).isNull());
    EXPECT_TRUE(areaAveraged(QImage(), target, QRect(0, 0, 5, 5)).isNull());
}

TEST(AreaAverage, ShrinksLikeQtsSmoothScaling)
{
    // The editor showed pictures through Qt's smooth scaling before: the look must not change.
    QImage picture(1200, 800, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(245, 246, 248));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(100, 100, 400, 120, QColor(0, 122, 255));
        painter.setPen(QPen(QColor(230, 90, 60), 6));
        painter.drawEllipse(QRectF(600, 300, 400, 300));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
        painter.drawText(QPointF(120, 600), QStringLiteral("Settings"));
    }
    const QSize size(347, 231);
    const QImage ours = areaAveraged(picture, QRectF(QPointF(), QSizeF(size)), QRect(QPoint(), size));
    const QImage qts = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = ours.pixel(x, y), q = qts.pixel(x, y);
            differing += std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) }) > 3;
        }
    // At most one pixel in a hundred, 801 of 80157, may differ by more than 3 in a colour channel.
    // Alpha is left out because the picture is opaque.
    EXPECT_LE(differing, size.width() * size.height() / 100);
}

}
}
