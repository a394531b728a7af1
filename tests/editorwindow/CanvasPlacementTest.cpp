/*
 * Pins down the geometry that CanvasPlacement::make derives from a view, a canvas layout and the
 * editor's settings: scale, rectangles, corner radii and the mappings between view points and unit
 * points of shot or canvas. The tests start from a canvas filled by its shot or from a padded one,
 * change a few inputs and compare with numbers worked out by hand. Setting a zoom of 1 or 2 keeps
 * those numbers simple; without a zoom the fitted scale applies.
 */
#include "editorwindow/CanvasPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pixoranda {
namespace {

// A canvas of `canvas` points whose shot fills it, in a view of `view` points.
CanvasPlacementInputs plain(Size view, Size canvas, bool backgroundOn = true)
{
    CanvasPlacementInputs in;
    in.view = view;
    in.layout.canvas = canvas;
    in.layout.shot = Rect({}, canvas);
    in.deviceShotSize = canvas;
    in.backgroundOn = backgroundOn;
    return in;
}

// A shot of 800 × 500 points padded by 100 on a 1000 × 700 canvas.
CanvasPlacementInputs padded(Size view = { 1400, 1000 })
{
    // In the default view this canvas fits at scale 1, so its lengths in the view are those given
    // here.
    CanvasPlacementInputs in = plain(view, { 1000, 700 });
    in.layout.shot = Rect(100, 100, 800, 500);
    in.deviceShotSize = { 800, 500 };
    return in;
}

TEST(CanvasPlacement, FitsInsideTheFreeMarginsAndNeverEnlarges)
{
    struct Case { Size view; Size canvas; double fit; };
    // The 1000-point view leaves 944 points for a canvas as wide, hence 0.944, while the large
    // view would allow more than 1 and is capped. The 40-point views are smaller than their
    // margins: the results match one free point, 1/100 and 1/50, and the 5000-point canvas, which
    // would get 0.0002, stops at the lower limit of 0.01.
    for (const auto& [view, canvas, fit] : std::initializer_list<Case> {
             { { 1000, 700 }, { 1000, 600 }, 0.944 },
             { { 3000, 3000 }, { 1000, 600 }, 1 },
             { { 40, 40 }, { 100, 100 }, 0.01 },
             { { 40, 40 }, { 5000, 3000 }, 0.01 },
             { { 40, 40 }, { 50, 50 }, 0.02 },
         }) {
        const CanvasPlacement p = CanvasPlacement::make(plain(view, canvas));
        EXPECT_NEAR(p.fitScale, fit, 1e-12) << view.width << " " << canvas.width;
        EXPECT_EQ(p.zoomScale, p.fitScale);
    }
}

TEST(CanvasPlacement, ZoomCentresTwelvePointsHighAndFollowsThePan)
{
    CanvasPlacementInputs in = plain({ 1000, 700 }, { 300, 200 });
    // Zoom 2 makes the canvas 600 × 400. Centred, its left edge is at (1000 - 600) / 2 = 200 plus
    // the pan of 10.4, and its top at (700 - 400) / 2 = 150 less 12 and 20. The vertical edges 118
    // and 518 are whole already, so only the width grows.
    in.zoom = 2;
    in.pan = { 10.4, -20 };
    const CanvasPlacement p = CanvasPlacement::make(in);
    // Made integral outward: 210.4 … 810.4 becomes 210 … 811.
    EXPECT_EQ(p.canvasRect, Rect(210, 150 - 12 - 20, 601, 400));
    EXPECT_EQ(p.zoomScale, 2);
    EXPECT_EQ(p.shotScale, 2);
    EXPECT_EQ(p.canvasCornerRadius(), 28);
}

TEST(CanvasPlacement, ShotOffsetMovesTheShotOnlyWithABackground)
{
    CanvasPlacementInputs in = padded();
    in.zoom = 1;
    in.shotOffset = { 30, -10 };
    const CanvasPlacement on = CanvasPlacement::make(in);
    // The padding of 100 plus the offset: 100 + 30 = 130 across and 100 - 10 = 90 down.
    EXPECT_EQ(on.shotRect, Rect(on.canvasRect.minX() + 130, on.canvasRect.minY() + 90, 800, 500));
    EXPECT_EQ(on.shotCornerRadius, 10);

    CanvasPlacementInputs off = plain({ 1400, 1000 }, { 800, 500 }, false);
    off.zoom = 1;
    off.shotOffset = { 30, -10 };
    const CanvasPlacement p = CanvasPlacement::make(off);
    // The offset has no effect here: the shot still fills the canvas exactly.
    EXPECT_EQ(p.shotRect, p.canvasRect);
    EXPECT_EQ(p.shotCornerRadius, 0);
    EXPECT_FALSE(p.canvasPoint(p.canvasRect.center()));
    EXPECT_TRUE(p.shotPoint(p.canvasRect.center()));
    // Without a background the pointer is not bound to the canvas.
    EXPECT_TRUE(p.unprojectedPoint({ 1, 1 }));
}

TEST(CanvasPlacement, CornerRadiusByPrecedence)
{
    struct Case { const char* name; bool background; bool fit; bool frame; std::optional<double> windowRadius; bool chrome; double radius; };
    // Radii are in points at scale 1 and doubled below for the zoom. A window's own radius gains
    // one point, 12 to 13, and so 26 at zoom 2; without a window frame the given radius is ignored
    // and the corners are square.
    for (const auto& c : std::initializer_list<Case> {
             { "bare shot", false, false, false, std::nullopt, false, 0 },
             { "on a background", true, false, false, std::nullopt, false, 10 },
             { "fitted to a window with its radius", false, true, true, 12, false, 13 },
             { "fitted to a window without a radius", false, true, true, std::nullopt, false, 10 },
             { "fitted without a window frame", false, true, false, 12, false, 0 },
             { "drawn title bar", false, false, false, std::nullopt, true, 10 },
         }) {
        CanvasPlacementInputs in = plain({ 2000, 2000 }, { 800, 500 }, c.background);
        in.zoom = 2;
        in.fitToWindow = c.fit;
        in.hasWindowFrame = c.frame;
        in.windowCornerRadius = c.windowRadius;
        in.chrome = c.chrome;
        EXPECT_EQ(CanvasPlacement::make(in).shotCornerRadius, 2 * c.radius) << c.name;
    }
}

TEST(CanvasPlacement, CropFramesTheUncroppedPictureAroundTheWindow)
{
    CanvasPlacementInputs in = plain({ 2000, 2000 }, { 400, 300 });
    in.zoom = 1;
    // The shot shows half the picture's width and a quarter of its height, so the whole picture
    // measures 400 / 0.5 = 800 by 300 / 0.25 = 1200 and starts 200 points left of the content and
    // 600 above it.
    in.crop = Rect(0.25, 0.5, 0.5, 0.25);
    in.fitToWindow = true;
    in.hasWindowFrame = true;
    in.windowCornerRadius = 9;
    const CanvasPlacement p = CanvasPlacement::make(in);
    const Rect& c = p.contentRect;
    EXPECT_EQ(p.fullImageRect, Rect(c.minX() - 0.25 * 800, c.minY() - 0.5 * 1200, 800, 1200));
    EXPECT_EQ(p.shotCornerRadius, 10);
    // The window's own top-left corner is the crop's origin in shot units.
    const std::optional<Point> corner = p.shotPoint(c.origin);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 0.25, 1e-12);
    EXPECT_NEAR(corner->y, 0.5, 1e-12);
}

TEST(CanvasPlacement, TitleBarIsNoShotPoint)
{
    // The height is 300 points of picture plus the 28 of the bar, so the first shot row lies 28
    // points down and a point at 27 still belongs to the bar.
    CanvasPlacementInputs in = plain({ 2000, 2000 }, { 400, 328 });
    in.zoom = 1;
    in.chrome = true;
    const CanvasPlacement p = CanvasPlacement::make(in);
    EXPECT_EQ(p.barHeight, 28);
    EXPECT_EQ(p.contentRect, Rect(p.imageRect.minX(), p.imageRect.minY() + 28, 400, 300));
    EXPECT_FALSE(p.shotPoint({ p.imageRect.midX(), p.imageRect.minY() + 27 }));
    const std::optional<Point> top = p.shotPoint({ p.imageRect.midX(), p.imageRect.minY() + 28 });
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->y, 0, 1e-12);
}

TEST(CanvasPlacement, PhoneBodyIsNoShotPoint)
{
    DeviceFrame phone;
    phone.kind = DeviceFrame::Kind::phone;
    const Size shot { 393, 852 };
    const DeviceFrame::Layout layout = phone.layout(shot);
    CanvasPlacementInputs in = plain({ 3000, 3000 }, layout.canvas);
    in.zoom = 1;
    in.device = phone;
    in.deviceShotSize = shot;
    const CanvasPlacement p = CanvasPlacement::make(in);
    ASSERT_TRUE(p.screenClip);
    ASSERT_TRUE(p.visibleRect);
    EXPECT_EQ(p.shotCornerRadius, DeviceFrame::phoneScreenCorner * layout.scale);
    EXPECT_EQ(p.imageRect.width(), layout.shot.width());
    // Four points inside the body's left edge at mid-height: within the shot's rectangle, but on
    // the phone's rim rather than its screen.
    const Point onBody { p.shotRect.minX() + layout.body.minX() + 4, p.shotRect.midY() };
    EXPECT_FALSE(p.shotPoint(onBody));
    EXPECT_TRUE(p.shotPoint(p.visibleRect->center()));
}

TEST(CanvasPlacement, TiltMapsBackWithinAMillionthAndDraftsShowItFlat)
{
    CanvasPlacementInputs in = padded();
    in.mockup.on = true;
    const CanvasPlacement tilted = CanvasPlacement::make(in);
    ASSERT_TRUE(tilted.isTilted());
    const QTransform projection = tilted.projectionTransform();
    // Each flat point is projected to where it shows and must map back to itself. The last one
    // stays a point inside the far corner, clear of the edge.
    for (const Point flat : { tilted.shotRect.center(), tilted.shotRect.origin, Point { tilted.shotRect.maxX() - 1, tilted.shotRect.maxY() - 1 } }) {
        const QPointF shown = projection.map(QPointF(flat.x, flat.y));
        const std::optional<Point> back = tilted.unprojectedPoint({ shown.x(), shown.y() });
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, flat.x, 1e-6);
        EXPECT_NEAR(back->y, flat.y, 1e-6);
        // A drag takes the position as seen, too, and has to undo the tilt before it turns it into
        // a unit point of the whole picture.
        const Point dragged = tilted.dragPoint(MarkSpace::shot, { shown.x(), shown.y() });
        const Point unit = unitPoint(tilted.fullImageRect, flat);
        EXPECT_NEAR(dragged.x, unit.x, 1e-6);
        EXPECT_NEAR(dragged.y, unit.y, 1e-6);
    }

    // An open text draft lays the same shot flat, and the inverse is then exactly the identity
    // rather than a near one.
    in.textDraftOpen = true;
    const CanvasPlacement drafting = CanvasPlacement::make(in);
    EXPECT_FALSE(drafting.isTilted());
    EXPECT_EQ(drafting.inverseProjection, identityMatrix3x3);
}

TEST(CanvasPlacement, MappingsOutsideTheirSpaces)
{
    const CanvasPlacement p = CanvasPlacement::make(padded());
    const Point outside { p.canvasRect.minX() - 5, p.canvasRect.minY() - 5 };
    EXPECT_FALSE(p.unprojectedPoint(outside));
    EXPECT_FALSE(p.shotPoint(outside));
    EXPECT_FALSE(p.canvasPoint(outside));
    // Padding is canvas but not shot.
    const Point padding { p.canvasRect.minX() + 2, p.canvasRect.midY() };
    // The shot begins 100 points in from the canvas edge, so 2 points in is still padding.
    EXPECT_FALSE(p.shotPoint(padding));
    ASSERT_TRUE(p.canvasPoint(padding));
    // A drag goes on past its space.
    const Point far = p.dragPoint(MarkSpace::canvas, { p.canvasRect.maxX() + p.canvasRect.width(), p.canvasRect.minY() });
    EXPECT_NEAR(far.x, 2, 1e-12);
    // A rectangle without width has no unit points: the result is zero in both axes, although the
    // height of 10 alone would give y = 0.2.
    EXPECT_EQ(unitPoint(Rect(5, 5, 0, 10), { 7, 7 }), Point {});
}

}
}
