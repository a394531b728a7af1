#include "render/GlassLens.h"
#include "render/GlassLensCache.h"
#include "render/MagnifierLens.h"

#include "model/QtConversions.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;
using namespace pixoranda::AnnotationRenderer;
using Shape = LoupeStyle::Shape;

namespace {

constexpr int side = 400;

// Four flat quadrants, so what a lens shows tells where it sampled.
QImage quadrants()
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 0, side / 2, side / 2, QColor(200, 0, 0));
    p.fillRect(side / 2, 0, side / 2, side / 2, QColor(0, 200, 0));
    p.fillRect(0, side / 2, side / 2, side / 2, QColor(0, 0, 200));
    p.fillRect(side / 2, side / 2, side / 2, side / 2, QColor(200, 200, 0));
    return image;
}

Annotation magnifier(const Rect& frame, std::optional<Rect> source, std::optional<LoupeStyle> loupe)
{
    Annotation mark = Annotation::make(AnnotationKind::magnifier, frame, AnnotationColor::blue);
    mark.source = source;
    mark.loupe = loupe;
    return mark;
}

QImage drawn(const Annotation& mark, const QImage& backdrop, double scale = 1)
{
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    drawMagnifier(mark, backdrop, p, side, side, scale);
    return canvas;
}

QColor colorAt(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

}

TEST(LensEdgeDistance, RoundedSquareReachesFurtherAlongTheDiagonal)
{
    const Rect lens(10, 10, 100, 100);
    EXPECT_EQ(lensEdgeDistance(Shape::rounded, lens, { 1, 0 }), 50);
    EXPECT_EQ(lensEdgeDistance(Shape::rounded, lens, { 0, -1 }), 50);
    const double diagonal = lensEdgeDistance(Shape::rounded, lens, { M_SQRT1_2, M_SQRT1_2 });
    EXPECT_GT(diagonal, 50);
    EXPECT_LT(diagonal, 50 * M_SQRT2);
    // The corner circle of radius 22 is centred 28 from the centre along each axis.
    EXPECT_NEAR(diagonal, 28 * M_SQRT2 + 22, 0.01);
    EXPECT_EQ(lensEdgeDistance(Shape::circle, lens, { M_SQRT1_2, M_SQRT1_2 }), 50);
}

TEST(CalloutConnector, JoinsRingAndLensUnlessTheyTouch)
{
    const Rect source(0, 0, 20, 20);
    const auto line = calloutConnector(Shape::circle, source, Rect(100, 0, 40, 20));
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->first.x, 20, 1e-9);
    EXPECT_NEAR(line->first.y, 10, 1e-9);
    EXPECT_NEAR(line->second.x, 100, 1e-9);
    EXPECT_NEAR(line->second.y, 10, 1e-9);
    // Ring radius 10 + lens half 20 + 1 = 31: a lens centre 31 away does not get a line.
    EXPECT_FALSE(calloutConnector(Shape::circle, source, Rect(21, -10, 40, 40)));
    EXPECT_TRUE(calloutConnector(Shape::circle, source, Rect(21.5, -10, 40, 40)));
}

TEST(Magnifier, ClassicLensShowsCrispEnlargedPixelsOverItsPlate)
{
    // A classic in-place lens over the centre: the four quadrants meet at the lens centre, each
    // enlarged twice; the ring is the mark's colour.
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.25, 0.25, 0.5, 0.5 }, Rect { 0.375, 0.375, 0.25, 0.25 },
        LoupeStyle { LoupeStyle::Look::classic, Shape::circle, LoupeStyle::Placement::inPlace });
    const QImage out = drawn(mark, shot);
    EXPECT_EQ(colorAt(out, 160, 160), QColor(200, 0, 0));
    EXPECT_EQ(colorAt(out, 240, 160), QColor(0, 200, 0));
    EXPECT_EQ(colorAt(out, 160, 240), QColor(0, 0, 200));
    EXPECT_EQ(colorAt(out, 199, 199), QColor(200, 0, 0)) << "no blending across the seam";
    EXPECT_EQ(colorAt(out, 200, 200), QColor(200, 200, 0));
    EXPECT_TRUE(near(colorAt(out, 200, 103), toQt(mark.displayColor()))) << "the ring, 2 px inside the edge";
    EXPECT_EQ(colorAt(out, 100, 100).alpha(), 0) << "outside the circle, beyond the shadow's corner";
}

TEST(Magnifier, SpotOutsideTheImageShowsOnlyItsInsidePart)
{
    // A classic lens of the top-left corner whose spot reaches beyond the image: the outside part of
    // the lens shows the white plate.
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.5, 0.5, 0.4, 0.4 }, Rect { -0.1, -0.1, 0.2, 0.2 },
        LoupeStyle { LoupeStyle::Look::classic, Shape::rounded, LoupeStyle::Placement::callout });
    const QImage out = drawn(mark, shot);
    EXPECT_EQ(colorAt(out, 250, 250), QColor(Qt::white)) << "the spot's outside quarter";
    EXPECT_EQ(colorAt(out, 310, 310), QColor(200, 0, 0)) << "the spot's inside quarter, in its place";
    // The callout: the ring about the spot and a line towards the lens.
    EXPECT_TRUE(near(colorAt(out, 40, 0), toQt(mark.displayColor()), 40));
    EXPECT_TRUE(near(colorAt(out, 100, 100), toQt(mark.displayColor()), 10)) << "the connector on the diagonal";
}

TEST(Magnifier, WithoutLoupeIsAClassicCircleCallout)
{
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.6, 0.6, 0.3, 0.3 }, Rect { 0.1, 0.1, 0.1, 0.1 }, std::nullopt);
    const QImage out = drawn(mark, shot);
    EXPECT_TRUE(near(colorAt(out, 60, 40), toQt(mark.displayColor()), 40)) << "ring top";
    EXPECT_EQ(colorAt(out, 300, 300), QColor(200, 0, 0)) << "the red spot, enlarged three times";
    EXPECT_EQ(colorAt(out, 356, 244).alpha(), 0) << "the square's corner outside the circle";
}

TEST(Magnifier, WithoutSourceShowsTheMiddleHalfAndNoRing)
{
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.1, 0.1, 0.4, 0.4 }, std::nullopt, std::nullopt);
    const QImage out = drawn(mark, shot);
    EXPECT_EQ(colorAt(out, 120, 120), QColor(200, 0, 0));
    EXPECT_EQ(colorAt(out, 300, 300).alpha(), 0);
    EXPECT_EQ(colorAt(out, 20, 20).alpha(), 0);
}

TEST(Magnifier, GlassCalloutIsDrawnInPlaceWithoutRingOrConnector)
{
    GlassLensCache::shared().clear();
    QImage shot(side, side, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(0, 0, 200));
    QPainter(&shot).fillRect(QRect(190, 190, 20, 20), QColor(200, 0, 0));
    // The frame at the top-left, the spot around the red square in the middle.
    const auto mark = magnifier({ 0.0, 0.0, 0.3, 0.3 }, Rect { 0.45, 0.45, 0.1, 0.1 },
        LoupeStyle { LoupeStyle::Look::glass, Shape::circle, LoupeStyle::Placement::callout });
    const QImage out = drawn(mark, shot);
    EXPECT_EQ(colorAt(out, 60, 60).alpha(), 0) << "nothing at the frame";
    EXPECT_EQ(colorAt(out, 200, 200), QColor(200, 0, 0)) << "the centre shows the spot's centre, enlarged";
    EXPECT_TRUE(near(colorAt(out, 200, 165), QColor(0, 0, 200), 16)) << "the surroundings inside the flat zone";
    EXPECT_GT(colorAt(out, 200, 141).lightness(), 150) << "the bright rim";
    EXPECT_EQ(colorAt(out, 100, 100).alpha(), 0) << "no connector between frame and spot";
    EXPECT_GT(colorAt(out, 200, 262).alpha(), 0) << "the backing's shadow below the lens";
    GlassLensCache::shared().clear();
}

TEST(Magnifier, GlassShowsWhiteWhereItsSamplesLeaveTheImage)
{
    const QImage shot = quadrants();
    const Rect lens(0, 0, 100, 100);
    const Rect source(-25, -25, 50, 50);
    const std::optional<QImage> content = glassLensImage(Shape::circle, shot, lens, source);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->size(), QSize(100, 100));
    EXPECT_EQ(content->pixelColor(25, 25), QColor(Qt::white));
    EXPECT_EQ(content->pixelColor(75, 75), QColor(200, 0, 0));
    // Fractional lenses round up to whole pixels.
    EXPECT_EQ(glassLensImage(Shape::rounded, shot, Rect(3.2, 4, 50.1, 20.5), Rect(0, 0, 10, 10))->size(), QSize(51, 21));
    EXPECT_FALSE(glassLensImage(Shape::rounded, shot, Rect(3, 4, 0, 20), Rect(0, 0, 10, 10)));
}

TEST(Magnifier, GlassPartsAreSharedByScalesThatRoundToTheSameHundredth)
{
    GlassLensCache& cache = GlassLensCache::shared();
    cache.clear();
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.3, 0.3, 0.2, 0.2 }, std::nullopt,
        LoupeStyle { LoupeStyle::Look::glass, Shape::rounded, LoupeStyle::Placement::inPlace });
    drawn(mark, shot, 2);
    EXPECT_EQ(cache.partsCount(), 1u);
    drawn(mark, shot, 2.004);
    EXPECT_EQ(cache.partsCount(), 1u);
    EXPECT_TRUE(cache.parts({ 80, 80, Shape::rounded, 200 }));
    drawn(mark, shot, 2.006);
    EXPECT_EQ(cache.partsCount(), 2u);
    EXPECT_TRUE(cache.parts({ 80, 80, Shape::rounded, 201 }));
    const std::optional<GlassParts> parts = glassLensParts(80, 80, Shape::rounded, 200);
    ASSERT_TRUE(parts && parts->backing && parts->rim);
    EXPECT_EQ(parts->margin, 80);
    EXPECT_EQ(parts->backing->size(), QSize(240, 240));
    EXPECT_EQ(parts->rim->size(), QSize(80, 80));
    EXPECT_FALSE(glassLensParts(0, 80, Shape::rounded, 200));
    cache.clear();
}

TEST(Magnifier, TooSmallLensesAreNotDrawn)
{
    const QImage shot = quadrants();
    for (const auto& [frame, source] : std::initializer_list<std::pair<Rect, Rect>> {
             { { 0.1, 0.1, 0.005, 0.2 }, { 0.5, 0.5, 0.1, 0.1 } }, { { 0.1, 0.1, 0.2, 0.2 }, { 0.5, 0.5, 0.002, 0.1 } } }) {
        const QImage out = drawn(magnifier(frame, source, std::nullopt), shot);
        bool blank = true;
        for (int y = 0; y < side && blank; y += 3)
            for (int x = 0; x < side && blank; x += 3)
                blank = out.pixelColor(x, y).alpha() == 0;
        EXPECT_TRUE(blank);
        EXPECT_TRUE(magnifierBackdropRegion(magnifier(frame, source, std::nullopt), side, side, 1).isEmpty());
    }
}

TEST(Magnifier, GlassLensBlendsAlikeOnEitherPath)
{
    // Unclipped, the lens is drawn straight into the picture, row by row across cores; with a clip
    // Qt blends a finished lens bitmap. Both agree, also for a lens that reaches past the picture.
    struct Case {
        const char* name;
        Rect frame;
        Shape shape;
    };
    const QImage shot = quadrants();
    for (const auto& [name, frame, shape] : std::initializer_list<Case> {
             { "inside, rounded", { 0.3, 0.25, 0.31, 0.4 }, Shape::rounded },
             { "inside, circle", { 0.3, 0.25, 0.31, 0.31 }, Shape::circle },
             { "past the top left", { -0.12, -0.1, 0.4, 0.4 }, Shape::circle },
             { "past the bottom right", { 0.75, 0.8, 0.4, 0.3 }, Shape::rounded },
         }) {
        const auto mark = magnifier(frame, Rect { 0.4, 0.4, 0.15, 0.2 },
            LoupeStyle { LoupeStyle::Look::glass, shape, LoupeStyle::Placement::inPlace });
        QImage fast = shot.copy();
        QImage qt = shot.copy();
        {
            QPainter p(&fast);
            p.translate(3, -2);
            drawMagnifier(mark, shot, p, side, side, 1.5);
        }
        {
            QPainter p(&qt);
            p.setClipRect(qt.rect().adjusted(-10, -10, 10, 10));
            p.translate(3, -2);
            drawMagnifier(mark, shot, p, side, side, 1.5);
        }
        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                differing += near(fast.pixelColor(x, y), qt.pixelColor(x, y), 2) ? 0 : 1;
        EXPECT_EQ(differing, 0) << name;
        EXPECT_NE(fast, shot) << name;
    }
}

// A lens may read its spot from only the part of the picture it needs; spots near and across the
// picture's edges must show exactly what the whole picture gives, white outside it for glass.
TEST(Magnifier, APartOfTheBackdropHoldingTheSpotDrawsAsTheWholeDoes)
{
    const QImage shot = quadrants();
    const LoupeStyle glass { LoupeStyle::Look::glass, Shape::circle, LoupeStyle::Placement::inPlace };
    const LoupeStyle classic { LoupeStyle::Look::classic, Shape::rounded, LoupeStyle::Placement::callout };
    struct Case {
        const char* name;
        Annotation mark;
    };
    const std::vector<Case> cases {
        { "classic callout", magnifier({ 0.55, 0.5, 0.3, 0.3 }, Rect { 0.1, 0.15, 0.12, 0.1 }, classic) },
        { "classic spot across the left edge", magnifier({ 0.5, 0.5, 0.3, 0.3 }, Rect { -0.05, 0.3, 0.15, 0.1 }, classic) },
        { "glass in place", magnifier({ 0.3, 0.25, 0.31, 0.4 }, Rect { 0.4, 0.4, 0.15, 0.2 }, glass) },
        { "glass across the top edge", magnifier({ 0.2, 0.0, 0.3, 0.3 }, Rect { 0.3, 0.0, 0.1, 0.1 }, glass) },
    };
    for (const Case& c : cases) {
        const QRect region = toQt(magnifierBackdropRegion(c.mark, side, side, 1.5)).toAlignedRect().intersected(shot.rect());
        ASSERT_FALSE(region.isEmpty()) << c.name;
        const QImage part = shot.copy(region);
        QImage whole(side, side, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QImage fromPart = whole;
        {
            QPainter p(&whole);
            drawMagnifier(c.mark, shot, p, side, side, 1.5);
        }
        {
            QPainter p(&fromPart);
            drawMagnifier(c.mark, part, p, side, side, 1.5, region.topLeft());
        }
        EXPECT_EQ(fromPart, whole) << c.name;
    }
}

// Parts of a picture drawn again may hold only a callout's line, and the lens is then left out,
// or only the lens's shadow: what shows there equals the same part of the whole callout.
TEST(Magnifier, PartsOfACalloutDrawAsInTheWholeCallout)
{
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.65, 0.65, 0.3, 0.3 }, Rect { 0.05, 0.05, 0.1, 0.1 }, std::nullopt);
    QImage whole = shot.copy();
    {
        QPainter p(&whole);
        drawMagnifier(mark, shot, p, side, side, 1);
    }
    // On the line; in the plate's shadow just left of the lens (260…380).
    for (const QRect part : { QRect(180, 180, 30, 30), QRect(248, 300, 10, 10) }) {
        QImage clipped = shot.copy();
        {
            QPainter p(&clipped);
            p.setClipRect(part);
            drawMagnifier(mark, shot, p, side, side, 1);
        }
        EXPECT_EQ(clipped.copy(part), whole.copy(part)) << part.x();
        EXPECT_NE(clipped.copy(part), shot.copy(part)) << part.x();
    }
}

// A part drawn again beside a callout's line skips the line only where none of it, antialiased
// edge included, would fall: single pixels stepping away from the line across its edge, each drawn
// on a bitmap of its own as a part drawn again is.
TEST(Magnifier, PartsBesideACalloutLineDrawAsInTheWholeCallout)
{
    const QImage shot = quadrants();
    const auto mark = magnifier({ 0.65, 0.65, 0.3, 0.3 }, Rect { 0.05, 0.05, 0.1, 0.1 }, std::nullopt);
    for (const double scale : { 1.0, 2.0 }) {
        const QImage whole = drawn(mark, shot, scale);
        int touched = 0;
        for (int away = 0; away <= 16; ++away) {
            // The line runs along the diagonal from the ring to the lens.
            const QRect part(200 + away, 200 - away, 1, 1);
            QImage alone(part.size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            {
                QPainter p(&alone);
                p.translate(-part.topLeft());
                drawMagnifier(mark, shot, p, side, side, scale);
            }
            EXPECT_EQ(alone, whole.copy(part)) << scale << " " << away;
            touched += qAlpha(whole.pixel(part.topLeft())) != 0;
        }
        EXPECT_GT(touched, 0) << scale;
        EXPECT_LT(touched, 17) << scale << ": some parts lie clear of the line";
    }
}
