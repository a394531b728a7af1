/*
 * Checks the arithmetic behind the phone picture on painted images, without a browser.
 * phoneViewShot paints a window shot whose page is drawn at a known scale; detectPageZoom has to
 * read that scale back, mobileArea turns it into a rectangle on the screen, and makeMobileCapture
 * cuts out that rectangle and moves the elements and sensitive regions into it. Three units meet
 * here: page frames and areas are in screen points, images in pixels, and element frames in
 * fractions of the shot's rectangle.
 */
#include "mobile/ChromeMobileCapture.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <limits>

using namespace pixoranda;
using namespace Qt::StringLiterals;
using Capture_ = ChromeMobileCapture;

namespace {

// Differs clearly from both page colours, so the place where the drawn page ends can be found in
// the pixels.
const QColor surround(0xe8, 0xea, 0xed);

// A window shot of `pointSize` at `density` pixels per point, placed at `origin`, with DevTools'
// flat surround and a page drawn into the top-left `drawn` part of `page` (points): an orange
// header band over a blue body.
Capture phoneViewShot(Point origin, Size pointSize, double density, const Rect& page, double drawn)
{
    Capture shot;
    shot.rect = Rect(origin, pointSize);
    // The rectangle stays in points and only the image grows with the density: 1400 × 1000 points
    // at 2 make 2800 × 2000 pixels.
    shot.image = QImage(int(pointSize.width * density), int(pointSize.height * density), QImage::Format_ARGB32_Premultiplied);
    shot.image.fill(surround);
    QPainter painter(&shot.image);
    // From here on the painting is in points, whatever the density.
    painter.scale(density, density);
    // The page is given in screen points and the painter starts at the shot's corner. A page at
    // (300, 150) of 400 × 800 in a shot at (100, 50), drawn at 0.75, fills 300 × 600 from (200,
    // 100).
    const QRectF content(page.minX() - origin.x, page.minY() - origin.y, page.width() * drawn, page.height() * drawn);
    painter.fillRect(content, QColor(0x2f, 0x6f, 0xd6));
    painter.fillRect(QRectF(content.topLeft(), QSizeF(content.width(), content.height() / 5)), QColor(0xf2, 0xa2, 0x3a));
    return shot;
}

// Turns a frame in screen points into fractions of the shot, the form in which a capture keeps its
// elements. In a shot of 1000 × 1000 at the origin, (390, 190, 20, 20) becomes (0.39, 0.19, 0.02,
// 0.02).
UIElementSnapshot element(int id, std::optional<int> parent, const Rect& screenFrame, const Rect& shotRect)
{
    UIElementSnapshot snapshot;
    snapshot.id = id;
    snapshot.parent = parent;
    snapshot.role = u"AXButton"_s;
    snapshot.title = u"Element %1"_s.arg(id);
    snapshot.frame = Rect((screenFrame.minX() - shotRect.minX()) / shotRect.width(), (screenFrame.minY() - shotRect.minY()) / shotRect.height(),
        screenFrame.width() / shotRect.width(), screenFrame.height() / shotRect.height());
    return snapshot;
}

// The frames come from divisions, so they are compared within a tiny tolerance and not for
// equality.
void expectNear(const Rect& a, const Rect& b)
{
    EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
    EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
    EXPECT_NEAR(a.width(), b.width(), 1e-9);
    EXPECT_NEAR(a.height(), b.height(), 1e-9);
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

}

TEST(ChromeMobileShotZoom, MeasuresTheDrawnPartAgainstTheSurround)
{
    // `drawn` is the scale that is painted and `zoom` the one that has to be measured. They differ
    // where the measurement is expected to answer full size instead.
    struct Case {
        const char* name;
        Point origin;
        double density;
        Rect page;
        double drawn;
        double zoom;
    };
    // The last rows sit on the limits. With the origin at y = 1, a page at y = 0 begins above the
    // image; a page starting at x = 1361 has 1400 − 1361 = 39 pixels left in it. Both count as
    // full size although they are painted at 75 %.
    const std::vector<Case> cases {
        { "75 %", { 100, 50 }, 1, Rect(300, 150, 400, 800), 0.75, 0.75 },
        { "75 % on a 2x shot", { 0, 0 }, 2, Rect(200, 100, 375, 667), 0.75, 0.75 },
        { "62.5 %", { 0, 0 }, 1, Rect(200, 100, 400, 800), 0.625, 0.625 },
        { "99 % counts as full size", { 0, 0 }, 1, Rect(200, 100, 400, 800), 0.99, 1 },
        { "full size", { 0, 0 }, 1, Rect(200, 100, 400, 800), 1, 1 },
        { "touching the top is measured", { 0, 0 }, 1, Rect(200, 0, 400, 800), 0.75, 0.75 },
        { "one point above the shot", { 0, 1 }, 1, Rect(200, 0, 400, 800), 0.75, 1 },
        { "39 pixels wide", { 0, 0 }, 1, Rect(200, 100, 39, 800), 0.75, 1 },
        { "cut to 39 pixels by the image's edge", { 0, 0 }, 1, Rect(1361, 100, 400, 800), 0.75, 1 },
    };
    for (const Case& c : cases) {
        const Capture shot = phoneViewShot(c.origin, { 1400, 1000 }, c.density, c.page, c.drawn);
        const double zoom = Capture_::detectPageZoom(shot, c.page);
        // The tolerance is one pixel of the page's width: 1 / 400 = 0.0025 for 400 points at
        // density 1, and 1 / 750 for 375 points at density 2.
        EXPECT_NEAR(zoom, c.zoom, 1 / (c.page.width() * c.density)) << c.name;
    }
}

TEST(ChromeMobileShotZoom, ADirectionWithoutRoomForItsReferenceCountsAsFullSize)
{
    // The page's right edge lies 3 pixels from the shot's: the horizontal ratio is 1, so the zoom
    // is 1 although the bottom shows the page drawn at 75 %.
    const Rect page(997, 100, 400, 800);
    EXPECT_EQ(Capture_::detectPageZoom(phoneViewShot({ 0, 0 }, { 1400, 1000 }, 1, page, 0.75), page), 1);
    const Rect fourAway(996, 100, 400, 800);
    // One point further left, 996 + 400 = 1396 leaves 4 pixels of surround. That is enough to
    // measure the width, and 300 of 400 gives 0.75.
    EXPECT_NEAR(Capture_::detectPageZoom(phoneViewShot({ 0, 0 }, { 1400, 1000 }, 1, fourAway, 0.75), fourAway), 0.75, 1.0 / 400);
    // The same at the bottom edge: the larger of the two ratios decides.
    const Rect low(200, 197, 400, 800);
    // 197 + 800 = 997 leaves 3 pixels below the page, so the vertical ratio is 1, although the
    // width alone would give 0.75.
    EXPECT_EQ(Capture_::detectPageZoom(phoneViewShot({ 0, 0 }, { 1400, 1000 }, 1, low, 0.75), low), 1);
}

TEST(ChromeMobileShotZoom, FramesThatAreNotRealGiveFullSize)
{
    const Capture shot = phoneViewShot({ 0, 0 }, { 1400, 1000 }, 1, Rect(200, 100, 400, 800), 0.75);
    // Converting NaN, infinity or 1e300 to int is undefined in C++, so such frames have to be
    // turned away before a pixel position is made from them.
    for (const Rect& page : { Rect(notANumber, 100, 400, 800), Rect(200, 100, 1e300, 800), Rect(1e300, 0, 400, 800),
             Rect(200, 100, std::numeric_limits<double>::infinity(), 800) })
        EXPECT_EQ(Capture_::detectPageZoom(shot, page), 1);
    // A capture without an image has no pixels to measure and counts as full size too.
    Capture empty;
    EXPECT_EQ(Capture_::detectPageZoom(empty, Rect(200, 100, 400, 800)), 1);
}

TEST(ChromeMobileShotArea, ThePageOriginTheZoomedSizeInsideTheWindow)
{
    // The corner stays and only the size is scaled: 400 × 0.75 = 300 and 800 × 0.75 = 600.
    expectNear(Capture_::mobileArea(Rect(300, 150, 400, 800), 0.75, Rect(0, 0, 1400, 1000)), Rect(300, 150, 300, 600));
    // 150 + 900 = 1050 passes the window's bottom at 1000, so 850 of the height is left.
    expectNear(Capture_::mobileArea(Rect(300, 150, 400, 900), 1, Rect(0, 0, 1400, 1000)), Rect(300, 150, 400, 850));
    EXPECT_TRUE(Capture_::mobileArea(Rect(2000, 150, 400, 900), 1, Rect(0, 0, 1400, 1000)).isNull());
}

TEST(ChromeMobileShotCut, CutsTheDrawnPageOnlyWithEveryFieldSet)
{
    const Rect page(300, 150, 400, 800);
    Capture shot = phoneViewShot({ 100, 50 }, { 1400, 1000 }, 2, page, 0.75);
    // These fields get values so that the checks below can tell one that is carried over from one
    // that is cleared.
    shot.appName = u"Chromium"_s;
    shot.windowTitle = u"Shot title"_s;
    shot.date = QDateTime::fromSecsSinceEpoch(1766100000);
    shot.elementsNote = u"note"_s;
    shot.windowFrame = Rect(0, 0, 1, 1);
    shot.windowRelation = WindowRelation::wholeWindow();
    shot.windowCornerRadius = 10;
    shot.screenSize = Size(2560, 1600);

    const double zoom = Capture_::detectPageZoom(shot, page);
    // The shot's own rectangle serves as the window here. The area comes out as (300, 150, 300,
    // 600) in points.
    const Rect area = Capture_::mobileArea(page, zoom, shot.rect);
    const std::optional<Capture> mobile = Capture_::makeMobileCapture(shot, u"Test page - Chromium"_s, area, zoom);
    ASSERT_TRUE(mobile);
    // 300 × 600 points at two pixels per point.
    EXPECT_EQ(mobile->image.size(), QSize(600, 1200));
    expectNear(mobile->rect, Rect(300, 150, 300, 600));
    // Exactly the drawn page: the header's orange at the top-left corner, the body's blue at the
    // bottom-right one, no surround left.
    EXPECT_EQ(mobile->image.pixelColor(0, 0), QColor(0xf2, 0xa2, 0x3a));
    EXPECT_EQ(mobile->image.pixelColor(599, 1199), QColor(0x2f, 0x6f, 0xd6));
    EXPECT_EQ(mobile->image.format(), shot.image.format());
    // The cut is an area of the screen and no longer a window, so what described the whole window
    // (its frame, relation and corner radius) must not come along. The application's name and the
    // date still hold.
    EXPECT_EQ(mobile->kind, Capture::Kind::area);
    EXPECT_EQ(mobile->appName, u"Chromium"_s);
    EXPECT_EQ(mobile->windowTitle, u"Test page - Chromium — Mobile"_s);
    EXPECT_EQ(mobile->date, shot.date);
    EXPECT_FALSE(mobile->elementsNote);
    EXPECT_FALSE(mobile->windowFrame);
    EXPECT_EQ(mobile->windowRelation, WindowRelation::none());
    EXPECT_FALSE(mobile->windowCornerRadius);
    EXPECT_FALSE(mobile->screenSize);
}

TEST(ChromeMobileShotCut, TheTitleFallsBackToTheShotsThenToChrome)
{
    Capture shot = phoneViewShot({ 0, 0 }, { 800, 900 }, 1, Rect(100, 100, 400, 700), 1);
    const Rect area(100, 100, 400, 700);
    struct Case {
        std::optional<QString> window, shotTitle;
        QString title;
    };
    for (const auto& [window, shotTitle, title] : std::initializer_list<Case> {
             { u"Page"_s, u"Shot"_s, u"Page — Mobile"_s }, { std::nullopt, u"Shot"_s, u"Shot — Mobile"_s },
             { std::nullopt, std::nullopt, u"Chrome — Mobile"_s }, { u""_s, std::nullopt, u"Chrome — Mobile"_s } }) {
        // One shot serves all rows, so its title is set anew in each round, also back to none.
        shot.windowTitle = shotTitle;
        EXPECT_EQ(Capture_::makeMobileCapture(shot, window, area, 1)->windowTitle, title);
    }
}

TEST(ChromeMobileShotCut, NoCaptureForAreasTooSmallOutsideOrNotReal)
{
    const Capture shot = phoneViewShot({ 0, 0 }, { 1400, 1000 }, 1, Rect(100, 100, 400, 800), 1);
    struct Case {
        Rect area;
        bool made;
    };
    // At one pixel per point the limit lies at 20, for each side by itself: 19.9 fails however
    // long the other side is, and 20 × 20 passes. A width of 1e300 is refused and not clipped,
    // although the area begins inside the shot.
    for (const auto& [area, made] : std::initializer_list<Case> {
             { Rect(100, 100, 19.9, 800), false }, { Rect(100, 100, 800, 19.9), false }, { Rect(100, 100, 20, 20), true },
             { Rect::null(), false }, { Rect(2000, 100, 400, 800), false }, { Rect(notANumber, 100, 400, 800), false },
             { Rect(100, 100, 1e300, 800), false }, { Rect(-1e300, 100, 400, 800), false } })
        EXPECT_EQ(Capture_::makeMobileCapture(shot, std::nullopt, area, 1).has_value(), made) << area.minX() << " " << area.width();
    // The area is a good one here, so the zoom alone has to stop the cut.
    EXPECT_FALSE(Capture_::makeMobileCapture(shot, std::nullopt, Rect(100, 100, 400, 800), notANumber));
}

TEST(ChromeMobileShotCut, ElementsInsideAreMovedOntoTheDrawnPage)
{
    // The page was 400 × 800 points and is drawn at half size: the mobile area is 200 × 400.
    const double zoom = 0.5;
    const Rect area(100, 100, 200, 400);
    Capture shot = phoneViewShot({ 0, 0 }, { 1000, 1000 }, 1, Rect(100, 100, 400, 800), zoom);
    // Elements keep their full-size positions while the page is drawn smaller, so the distance
    // from the area's corner is multiplied by the zoom. Element 0's centre lies 300 to the right
    // and lands at 150, inside the 200 wide area; element 1's lies 410 to the right, lands at 205
    // and is out.
    shot.elements = {
        element(0, std::nullopt, Rect(390, 190, 20, 20), shot.rect), // centre 300 right of the area's edge
        element(1, 0, Rect(500, 190, 20, 20), shot.rect),            // centre 410 right: dropped
        element(2, 0, Rect(110, 110, 20, 20), shot.rect),            // parent kept
        element(3, 1, Rect(120, 120, 20, 20), shot.rect),            // parent dropped
        element(4, std::nullopt, Rect(470, 290, 40, 20), shot.rect), // partly outside once scaled, centre inside
    };
    // element() is used here only for its conversion to fractions. The two regions lie exactly
    // where elements 0 and 1 do.
    shot.sensitive = { { SensitiveRegion::Kind::email, element(9, {}, Rect(390, 190, 20, 20), shot.rect).frame },
        { SensitiveRegion::Kind::card, element(9, {}, Rect(500, 190, 20, 20), shot.rect).frame } };

    const std::optional<Capture> mobile = Capture_::makeMobileCapture(shot, std::nullopt, area, zoom);
    ASSERT_TRUE(mobile);
    const Rect r = mobile->rect;
    expectNear(r, area);
    ASSERT_EQ(mobile->elements.size(), 4u);
    EXPECT_EQ(mobile->elements[0].id, 0);
    const Rect moved = mobile->elements[0].frame;
    // Turns the fraction back into points: (0.725 + 0.025) × 200 = 150.
    EXPECT_NEAR(r.minX() + (moved.minX() + moved.width() / 2) * r.width() - area.minX(), 150, 1e-9);
    // (390 − 100) × 0.5 = 145, (190 − 100) × 0.5 = 45 and 20 × 0.5 = 10, each then divided by the
    // area's width or height.
    expectNear(moved, Rect(145.0 / 200, 45.0 / 400, 10.0 / 200, 10.0 / 400));
    EXPECT_EQ(mobile->elements[0].title, u"Element 0"_s);
    EXPECT_EQ(mobile->elements[1].id, 2);
    // Parents are ids and not positions in the list, so they stay valid when elements between them
    // are dropped.
    EXPECT_EQ(mobile->elements[1].parent, 0);
    EXPECT_EQ(mobile->elements[2].id, 3);
    // A child of a dropped element becomes a root. It is not handed on to element 0, the parent of
    // the dropped one.
    EXPECT_EQ(mobile->elements[2].parent, std::nullopt);
    // Scaled to (285, 195, 20, 10) it reaches 5 points past the area's right edge: clipped.
    EXPECT_EQ(mobile->elements[3].id, 4);
    expectNear(mobile->elements[3].frame, Rect(185.0 / 200, 95.0 / 400, 15.0 / 200, 10.0 / 400));

    ASSERT_EQ(mobile->sensitive.size(), 1u);
    EXPECT_EQ(mobile->sensitive[0].kind, SensitiveRegion::Kind::email);
    // Regions are moved by the same rule as elements, and the card region is dropped just as
    // element 1 is.
    expectNear(mobile->sensitive[0].frame, moved);
}

TEST(ChromeMobileShotCut, AtFullSizeOnlyTheCentreInsideDecides)
{
    // Reaches from x = 100 to 500. The near edge belongs to the area and the far edge does not, so
    // a centre at 100 is kept and one at 500 is dropped.
    const Rect area(100, 100, 400, 800);
    Capture shot = phoneViewShot({ 0, 0 }, { 1000, 1000 }, 2, area, 1);
    shot.elements = {
        element(0, std::nullopt, Rect(450, 150, 100, 20), shot.rect), // centre at 500: the far edge is outside
        element(1, std::nullopt, Rect(440, 150, 100, 20), shot.rect), // centre at 490: clipped to the area
        element(2, std::nullopt, Rect(90, 880, 20, 20), shot.rect),   // centre on the near edge: inside
    };
    const std::optional<Capture> mobile = Capture_::makeMobileCapture(shot, std::nullopt, area, 1);
    ASSERT_TRUE(mobile);
    // The density of 2 shows in the pixels only; the fractions checked below are the same at any
    // density.
    EXPECT_EQ(mobile->image.size(), QSize(800, 1600));
    ASSERT_EQ(mobile->elements.size(), 2u);
    EXPECT_EQ(mobile->elements[0].id, 1);
    // Reaches from 440 to 540 and is cut at 500, so 60 of its 100 points are left, starting at
    // 340.
    expectNear(mobile->elements[0].frame, Rect(340.0 / 400, 50.0 / 800, 60.0 / 400, 20.0 / 800));
    EXPECT_EQ(mobile->elements[1].id, 2);
    // Begins 10 points left of the area, so it starts at 0 with half its width. Its bottom, at
    // 900, just meets the area's.
    expectNear(mobile->elements[1].frame, Rect(0, 780.0 / 800, 10.0 / 400, 20.0 / 800));
}
