#include "model/WindowChrome.h"
#include "model/WindowRelation.h"
#include "support/TestImages.h"

#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

// An opaque white rounded rectangle of the given radius on a transparent ground.
QImage roundedWindow(int w, int h, double radius)
{
    QImage image = test::filledImage(w, h, Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    painter.fillPath(path, Qt::white);
    return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

}

TEST(WindowChromeMode, RawValues)
{
    EXPECT_EQ(rawValue(WindowChrome::Mode::automatic), "auto");
    EXPECT_EQ(Json(WindowChrome::Mode::always).dump(), "\"always\"");
    EXPECT_EQ(Json::parse("\"off\"").get<WindowChrome::Mode>(), WindowChrome::Mode::off);
    EXPECT_EQ(windowChromeModeFromRawValue("auto"), WindowChrome::Mode::automatic);
    EXPECT_FALSE(windowChromeModeFromRawValue("Auto"));
    EXPECT_THROW(Json::parse("\"sometimes\"").get<WindowChrome::Mode>(), JsonError);
    EXPECT_EQ(WindowChrome::allModes.size(), 3u);
    EXPECT_EQ(WindowChrome::allModes[0], WindowChrome::Mode::automatic);
}

TEST(WindowRelationValue, EqualityComparesTheNameOnlyForPartOfWindow)
{
    EXPECT_EQ(WindowRelation::none(), WindowRelation::none());
    EXPECT_EQ(WindowRelation::wholeWindow(), WindowRelation::wholeWindow());
    EXPECT_NE(WindowRelation::none(), WindowRelation::wholeWindow());
    EXPECT_EQ(WindowRelation::partOfWindow(), WindowRelation::partOfWindow());
    EXPECT_EQ(WindowRelation::partOfWindow(QStringLiteral("Files")), WindowRelation::partOfWindow(QStringLiteral("Files")));
    EXPECT_NE(WindowRelation::partOfWindow(QStringLiteral("Files")), WindowRelation::partOfWindow());
    EXPECT_NE(WindowRelation::partOfWindow(QStringLiteral("Files")), WindowRelation::partOfWindow(QStringLiteral("Mail")));
    EXPECT_NE(WindowRelation::partOfWindow(), WindowRelation::none());
}

TEST(WindowChromeApply, AddsTheBarAndRoundsEveryCorner)
{
    struct Case { double scale; int bar; double radius; };
    for (const auto& [scale, bar, radius] : std::initializer_list<Case> { { 1, 28, 10 }, { 2, 56, 20 } }) {
        const QImage shot = test::filledImage(1000, 600, QColor(20, 120, 220));
        const QImage out = WindowChrome::apply(shot, QStringLiteral("Notes"), false, scale);
        ASSERT_EQ(out.size(), QSize(1000, 600 + bar)) << scale;

        // The bar's light fill sits above the picture, which starts right below it.
        const QRgb barPixel = out.pixel(900, bar / 2);
        EXPECT_NEAR(qRed(barPixel), 243, 2) << scale;
        EXPECT_NEAR(qBlue(barPixel), 245, 2) << scale;
        EXPECT_EQ(out.pixel(500, bar + 5), shot.pixel(500, 5)) << scale;
        // The separator: the last bar row is the separator colour.
        EXPECT_NEAR(qRed(out.pixel(500, bar - 1)), 230, 2) << scale;

        for (const auto& [x, y] : std::initializer_list<std::pair<int, int>> { { 0, 0 }, { 999, 0 }, { 0, 600 + bar - 1 }, { 999, 600 + bar - 1 } })
            EXPECT_EQ(alphaAt(out, x, y), 0) << scale << " corner " << x << "," << y;
        // Inside the arc, one radius in along both axes, the window is opaque.
        EXPECT_EQ(alphaAt(out, int(radius), int(radius)), 255) << scale;
        // The arc crosses the diagonal at (1 − 1/√2) × radius: the measured radius comes back.
        const std::optional<double> measured = estimateWindowCornerRadius(out);
        ASSERT_TRUE(measured);
        EXPECT_NEAR(*measured, radius, 3.5) << scale;
    }
}

TEST(WindowChromeApply, TakesPicturesInAnyPixelFormat)
{
    QImage grab(200, 100, QImage::Format_RGB32);
    grab.fill(QColor(10, 200, 30));
    const QImage fromGrab = WindowChrome::apply(grab, std::nullopt, false, 1);
    EXPECT_EQ(fromGrab.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(fromGrab.pixel(100, 28 + 50), qRgb(10, 200, 30));

    QImage straight(200, 100, QImage::Format_ARGB32);
    straight.fill(QColor(200, 100, 50, 128));
    const QImage fromStraight = WindowChrome::apply(straight, std::nullopt, false, 1);
    const QColor shown = fromStraight.pixelColor(100, 28 + 50);
    EXPECT_NEAR(shown.alpha(), 128, 1);
    EXPECT_NEAR(shown.red(), 200, 2);
    EXPECT_NEAR(shown.blue(), 50, 2);
}

TEST(WindowChromeApply, RadiusIsLimitedByHalfTheSize)
{
    const QImage out = WindowChrome::apply(test::filledImage(20, 200, Qt::white), std::nullopt, false, 2);
    ASSERT_EQ(out.size(), QSize(20, 256));
    // A radius of 10 (half the width): the row at the middle of the first corner's arc is
    // transparent at the far left, and pixel (10, 10) is inside.
    EXPECT_EQ(alphaAt(out, 0, 0), 0);
    EXPECT_EQ(alphaAt(out, 10, 10), 255);
    EXPECT_LT(alphaAt(out, 1, 2), 128);
    EXPECT_GT(alphaAt(out, 10, 128), 200);
}

TEST(WindowChromeApply, TrafficLightsAndDarkBar)
{
    const QImage out = WindowChrome::apply(test::filledImage(400, 100, Qt::black), std::nullopt, true, 2);
    const int cy = 28;
    struct Light { int left; QColor color; };
    for (const auto& [left, color] : std::initializer_list<Light> {
             { 14, QColor::fromRgbF(1, 0.373f, 0.341f) }, { 34, QColor::fromRgbF(0.996f, 0.737f, 0.18f) }, { 54, QColor::fromRgbF(0.157f, 0.784f, 0.251f) } }) {
        const QColor c = out.pixelColor(2 * (left + 6), cy);
        EXPECT_NEAR(c.red(), color.red(), 3) << left;
        EXPECT_NEAR(c.green(), color.green(), 3) << left;
        EXPECT_NEAR(c.blue(), color.blue(), 3) << left;
        // Just left of each light is the bar.
        EXPECT_NEAR(out.pixelColor(2 * left - 2, cy).red(), 43, 2) << left;
    }
    // Between the lights and the right edge, with no title, the bar is plain.
    EXPECT_NEAR(out.pixelColor(350, cy).red(), 43, 2);
}

TEST(WindowChromeBar, SizeAndTitleRoom)
{
    const auto bar = WindowChrome::barImage(QStringLiteral("A long window title"), false, 400, 1);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->size(), QSize(400, 28));
    EXPECT_EQ(WindowChrome::barImage(std::nullopt, false, 0.1, 2)->size(), QSize(1, 56));

    auto darkPixelsRightOfLights = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height() - 2; ++y)
            for (int x = 70; x < image.width(); ++x)
                count += qRed(image.pixel(x, y)) < 160;
        return count;
    };
    EXPECT_GT(darkPixelsRightOfLights(*bar), 20);
    // Width 100 leaves 8 points of room: no title at all.
    EXPECT_EQ(darkPixelsRightOfLights(*WindowChrome::barImage(QStringLiteral("Title"), false, 100, 1)), 0);
    // An empty title draws nothing, like an absent one.
    EXPECT_EQ(*WindowChrome::barImage(QString(), false, 400, 1), *WindowChrome::barImage(std::nullopt, false, 400, 1));
    // A title too long for the bar is cut at the end and never reaches the right margin.
    const QImage longTitle = *WindowChrome::barImage(QString(200, QLatin1Char('W')), false, 300, 1);
    for (int y = 0; y < 26; ++y)
        for (int x = 300 - 12; x < 300; ++x)
            EXPECT_GT(qRed(longTitle.pixel(x, y)), 230) << x << "," << y;
}

TEST(WindowChromeBar, ShortTitleIsCentred)
{
    const QImage bar = *WindowChrome::barImage(QStringLiteral("Mail"), false, 400, 1);
    int left = 400, right = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 70; x < 400; ++x)
            if (qRed(bar.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right);
    EXPECT_NEAR((left + right) / 2.0, 200, 3);
}

TEST(DarkTopEdge, Cases)
{
    EXPECT_TRUE(isDarkTopEdge(test::filledImage(300, 200, Qt::transparent)));
    EXPECT_FALSE(isDarkTopEdge(test::filledImage(300, 200, Qt::white)));
    EXPECT_TRUE(isDarkTopEdge(test::filledImage(300, 200, QColor(40, 40, 40))));
    EXPECT_FALSE(isDarkTopEdge(QImage()));

    // Only the top 24 rows count.
    QImage darkBelow = test::filledImage(300, 200, Qt::black);
    QPainter(&darkBelow).fillRect(0, 0, 300, 24, Qt::white);
    EXPECT_FALSE(isDarkTopEdge(darkBelow));
    QImage lightBelow = test::filledImage(300, 200, Qt::white);
    QPainter(&lightBelow).fillRect(0, 0, 300, 24, Qt::black);
    EXPECT_TRUE(isDarkTopEdge(lightBelow));

    // A picture 10 rows tall uses all 10: 6 black rows and 4 white ones average 0.4 -> not dark,
    // 7 black rows -> dark.
    QImage shortPicture = test::filledImage(50, 10, Qt::white);
    QPainter(&shortPicture).fillRect(0, 0, 50, 7, Qt::black);
    EXPECT_TRUE(isDarkTopEdge(shortPicture));
}

TEST(WindowCornerRadius, MeasuredOnDrawnCorners)
{
    EXPECT_EQ(estimateWindowCornerRadius(test::filledImage(100, 80, Qt::red)), 0.0);
    EXPECT_FALSE(estimateWindowCornerRadius(test::filledImage(100, 80, Qt::transparent)));
    EXPECT_FALSE(estimateWindowCornerRadius(test::filledImage(8, 80, Qt::red)));
    EXPECT_FALSE(estimateWindowCornerRadius(test::filledImage(80, 8, Qt::red)));
    EXPECT_TRUE(estimateWindowCornerRadius(test::filledImage(9, 9, Qt::red)));

    for (double radius : { 10.0, 20.0, 32.0 }) {
        const std::optional<double> measured = estimateWindowCornerRadius(roundedWindow(300, 200, radius));
        ASSERT_TRUE(measured) << radius;
        EXPECT_NEAR(*measured, radius, 3.5) << radius;
        // Captures arrive in other pixel formats too; the alpha reads the same in each.
        for (const QImage::Format format : { QImage::Format_ARGB32, QImage::Format_RGBA8888 })
            EXPECT_EQ(estimateWindowCornerRadius(roundedWindow(300, 200, radius).convertToFormat(format)), measured) << radius;
    }
    EXPECT_EQ(estimateWindowCornerRadius(test::filledImage(100, 80, Qt::red).convertToFormat(QImage::Format_RGB32)), 0.0);

    // The most rounded corner decides: only one corner is first opaque 3 pixels in.
    QImage oneCorner = test::filledImage(60, 60, Qt::white);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            oneCorner.setPixelColor(59 - x, 59 - y, Qt::transparent);
    EXPECT_NEAR(*estimateWindowCornerRadius(oneCorner), 3 / 0.29289321881345254, 1e-9);
}
