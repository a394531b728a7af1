#include "model/DeviceFrame.h"
#include "model/QtConversions.h"
#include "support/TestImages.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

DeviceFrame frameOf(DeviceFrame::Kind kind)
{
    DeviceFrame frame;
    frame.kind = kind;
    return frame;
}

DeviceFrame phoneWithFill(RGB top, RGB bottom)
{
    DeviceFrame frame = frameOf(DeviceFrame::Kind::phone);
    frame.statusBar = DeviceFrame::StatusBarFill { top, bottom };
    return frame;
}

// The colour at a point of a layout given in the frame's units.
QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

void expectColor(const QColor& actual, const QColor& expected, const std::string& label, int tolerance = 2)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << label;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << label;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << label;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << label;
}

// A frame drawn around a shot of that size.
struct FrameCase {
    const char* name;
    DeviceFrame frame;
    Size shot;
};

const QColor glass(7, 7, 8);
const RGB white { 1, 1, 1 };
const RGB dark { 0.1, 0.1, 0.1 };

}

TEST(DeviceFrameRender, SizesMatchTheLayoutAndTheCanvasLayers)
{
    for (const DeviceFrame& frame : { frameOf(DeviceFrame::Kind::laptop), phoneWithFill(white, white), frameOf(DeviceFrame::Kind::tablet) }) {
        const QImage out = frame.render(test::filledImage(1179, 2556, Qt::white));
        const DeviceFrame::Layout layout = frame.layout({ 1179, 2556 });
        EXPECT_EQ(out.size(), QSize(int(std::ceil(layout.canvas.width)), int(std::ceil(layout.canvas.height)))) << rawValue(frame.kind);
        EXPECT_EQ(frame.bodyImage({ 393, 852 }, 3)->size(), out.size()) << rawValue(frame.kind);
        EXPECT_EQ(frame.topImage({ 393, 852 }, 3)->size(), out.size()) << rawValue(frame.kind);
    }
    EXPECT_TRUE(frameOf(DeviceFrame::Kind::phone).render(QImage()).isNull());
    EXPECT_FALSE(frameOf(DeviceFrame::Kind::phone).bodyImage({ 1e9, 1e9 }, 2));
    EXPECT_FALSE(frameOf(DeviceFrame::Kind::phone).bodyImage({ 0, 0 }, 2));
}

TEST(DeviceFrameRender, ScreenIsBlackBehindATransparentShot)
{
    for (const DeviceFrame& frame : { frameOf(DeviceFrame::Kind::laptop), frameOf(DeviceFrame::Kind::phone), frameOf(DeviceFrame::Kind::tablet) }) {
        const QImage out = frame.render(test::filledImage(800, 1200, Qt::transparent));
        const DeviceFrame::Layout layout = frame.layout({ 800, 1200 });
        expectColor(at(out, layout.screen.midX(), layout.screen.midY()), Qt::black, std::string(rawValue(frame.kind)));
        // The shot itself shows in the screen.
        const QImage shown = frame.render(test::filledImage(800, 1200, QColor(200, 30, 90)));
        expectColor(at(shown, layout.screen.midX(), layout.screen.midY() + 100), QColor(200, 30, 90), std::string(rawValue(frame.kind)));
        // Outside the body the canvas stays clear.
        EXPECT_EQ(at(out, 0.5, layout.canvas.height - 0.5).alpha(), 0) << rawValue(frame.kind);
    }
}

TEST(DeviceFrameRender, LaptopNotchOrCamera)
{
    DeviceFrame laptop = frameOf(DeviceFrame::Kind::laptop);
    laptop.notch = true;
    // s = 1: screen at (90, 20), 1512 wide, centre x 846; the notch is 190 × 33 from y 19.
    const QImage withNotch = laptop.render(test::filledImage(1512, 982, Qt::white));
    expectColor(at(withNotch, 760, 30), glass, "inside the notch");
    expectColor(at(withNotch, 932, 45), glass, "inside the notch, right");
    expectColor(at(withNotch, 748, 30), Qt::white, "left of the notch");
    expectColor(at(withNotch, 944, 30), Qt::white, "right of the notch");
    expectColor(at(withNotch, 800, 53), Qt::white, "below the notch");
    expectColor(at(withNotch, 751.5, 50.5), Qt::white, "the notch's rounded lower corner");
    // Its camera: a 9-wide lens centred at (846, 34); the outer ring is the camera disc.
    expectColor(at(withNotch, 846, 37), QColor(0x16, 0x17, 0x1A), "notch camera ring", 6);

    laptop.notch = false;
    const QImage plain = laptop.render(test::filledImage(1512, 982, Qt::white));
    expectColor(at(plain, 846, 30), Qt::white, "no notch");
    // An 8-wide camera halfway between the glass top (3) and the screen top (20): centre y 11.5.
    expectColor(at(plain, 846, 14.6), QColor(0x16, 0x17, 0x1A), "bezel camera ring", 6);
    expectColor(at(plain, 846, 17), glass, "bezel below the camera");
    // The lid's outer glass rim and base exist below the screen: the base is light metal.
    expectColor(at(plain, 846, 1029 + 10), QColor(0xC0, 0xC1, 0xC6), "base", 40);
}

TEST(DeviceFrameRender, PhoneIslandStatusBarAndHomeIndicator)
{
    // s = 3: screen at (43.5, 43.5), 1179 × 2556; the island is 378 × 111 from (444, 76.5).
    const double s = 3;
    const DeviceFrame frame = phoneWithFill(dark, white);
    const QImage out = frame.render(test::filledImage(1179, 2556, QColor(40, 160, 90)));
    const DeviceFrame::Layout layout = frame.layout({ 1179, 2556 });
    const Rect& screen = layout.screen;
    expectColor(at(out, 633, 132), Qt::black, "island");
    expectColor(at(out, 447, 132), Qt::black, "island left end");
    expectColor(at(out, 633, 79), Qt::black, "island top");
    expectColor(at(out, 633, 185), Qt::black, "island bottom");
    expectColor(at(out, 633, 190), toQt(dark.color()), "below the island is the strip");
    expectColor(at(out, 436, 132), toQt(dark.color()), "left of the island");
    expectColor(at(out, 830, 132), toQt(dark.color()), "right of the island");

    // The status bar: the fill's top colour, white ink on it; the shot starts 59 units down.
    const double c = screen.minY() + 29.5 * s;
    expectColor(at(out, screen.minX() + 110 * s, c), toQt(dark.color()), "strip");
    expectColor(at(out, screen.maxX() - 40.5 * s, c), Qt::white, "battery charge");
    expectColor(at(out, screen.midX(), screen.minY() + 59 * s + 3), QColor(40, 160, 90), "shot below the strip");
    // The home indicator is dark on a light bottom colour.
    expectColor(at(out, screen.midX(), screen.maxY() - 10.5 * s), Qt::black, "home indicator");

    const QImage light = phoneWithFill(white, dark).render(test::filledImage(1179, 2556, QColor(40, 160, 90)));
    expectColor(at(light, screen.maxX() - 40.5 * s, c), Qt::black, "battery charge on a light strip");
    expectColor(at(light, screen.minX() + 110 * s, c), Qt::white, "light strip");
    expectColor(at(light, screen.midX(), screen.maxY() - 10.5 * s), Qt::white, "home indicator on dark");

    // Without a fill: no strip, no home indicator, the shot starts at the screen top.
    const QImage bare = frameOf(DeviceFrame::Kind::phone).render(test::filledImage(1179, 2556, QColor(40, 160, 90)));
    expectColor(at(bare, screen.minX() + 110 * s, c), QColor(40, 160, 90), "no strip");
    expectColor(at(bare, screen.midX(), screen.maxY() - 10.5 * s), QColor(40, 160, 90), "no home indicator");
    expectColor(at(bare, 633, 132), Qt::black, "island without a fill");
}

TEST(DeviceFrameRender, ShortPhoneShotShowsTheBottomColourBelow)
{
    // 393 × 400 at s = 1: the shot covers y 73.5 to 473.5 of a screen reaching 866.5.
    const QImage filledBelow = phoneWithFill(white, { 0, 0, 1 }).render(test::filledImage(393, 400, Qt::red));
    expectColor(at(filledBelow, 200, 600), Qt::blue, "bottom colour below the shot");
    expectColor(at(filledBelow, 200, 300), Qt::red, "the shot");
    const QImage bare = frameOf(DeviceFrame::Kind::phone).render(test::filledImage(393, 400, Qt::red));
    expectColor(at(bare, 200, 600), Qt::black, "black below the shot without a fill");
}

TEST(DeviceFrameRender, LandscapePhoneMovesIslandAndButtons)
{
    // 852 × 393 at s = 1: screen at (14.5, 14.5); the island stands at the left edge.
    const DeviceFrame frame = frameOf(DeviceFrame::Kind::phone);
    const DeviceFrame::Layout layout = frame.layout({ 852, 393 });
    ASSERT_FALSE(layout.portrait);
    const QImage out = frame.render(test::filledImage(852, 393, Qt::white));
    expectColor(at(out, 14.5 + 11 + 18.5, layout.screen.midY() - 40), Qt::black, "island at the left");
    expectColor(at(out, layout.screen.midX(), 14.5 + 30), Qt::white, "no island at the top");
    // Buttons stick out above the body's top edge (y < 3), none on the left edge.
    EXPECT_GT(at(out, 3 + 0.3 * layout.body.width(), 2).alpha(), 200);
    EXPECT_EQ(at(out, 1.5, 3 + 0.3 * layout.body.height()).alpha(), 0);

    const DeviceFrame::Layout upright = frame.layout({ 393, 852 });
    const QImage tall = frame.render(test::filledImage(393, 852, Qt::white));
    EXPECT_GT(at(tall, 2, 3 + 0.3 * upright.body.height()).alpha(), 200);
    EXPECT_EQ(at(tall, 3 + 0.3 * upright.body.width(), 1.5).alpha(), 0);
}

TEST(DeviceFrameCanvasLayers, TopLayerIsTheOverlayAlone)
{
    const DeviceFrame frame = phoneWithFill(white, white);
    const QImage top = *frame.topImage({ 393, 852 }, 1);
    const QImage body = *frame.bodyImage({ 393, 852 }, 1);
    EXPECT_EQ(at(top, 200, 500).alpha(), 0);   // the shot shows through
    EXPECT_EQ(at(top, 211, 44).alpha(), 255);  // the island
    EXPECT_EQ(at(top, 1, 400).alpha(), 0);     // no body
    EXPECT_EQ(at(body, 211, 44), at(top, 211, 44));
    EXPECT_EQ(at(body, 8, 400).alpha(), 255);
}

// The canvas keeps only the pixels around the overlay's bounds: nothing may be drawn outside them.
TEST(DeviceFrameCanvasLayers, OverlayStaysWithinItsBounds)
{
    DeviceFrame notched = frameOf(DeviceFrame::Kind::laptop);
    notched.notch = true;
    const std::initializer_list<FrameCase> cases {
        { "laptop camera", frameOf(DeviceFrame::Kind::laptop), { 1512, 982 } },
        { "laptop notch", notched, { 1512, 982 } },
        { "phone", frameOf(DeviceFrame::Kind::phone), { 393, 852 } },
        { "phone with status bar", phoneWithFill(dark, white), { 393, 852 } },
        { "landscape phone with status bar", phoneWithFill(white, dark), { 852, 393 } },
        { "tablet", frameOf(DeviceFrame::Kind::tablet), { 820, 1180 } },
    };
    for (const FrameCase& c : cases) {
        const DeviceFrame::Layout layout = c.frame.layout(c.shot);
        const Rect bounds = c.frame.overlayBounds(layout);
        ASSERT_FALSE(bounds.isEmpty()) << c.name;
        const QImage top = *c.frame.topImage(c.shot, 1);
        const QRectF allowed = toQt(bounds).adjusted(-1, -1, 1, 1);
        int drawn = 0, outside = 0;
        for (int y = 0; y < top.height(); ++y)
            for (int x = 0; x < top.width(); ++x) {
                if (top.pixelColor(x, y).alpha() == 0)
                    continue;
                ++drawn;
                outside += allowed.contains(QPointF(x + 0.5, y + 0.5)) ? 0 : 1;
            }
        EXPECT_GT(drawn, 0) << c.name;
        EXPECT_EQ(outside, 0) << c.name;
    }
}

// The shadow is cast from the silhouette instead of the drawn body: it must be the body's shape,
// buttons and a laptop's base included.
TEST(DeviceFrameCanvasLayers, SilhouetteIsTheBodysShape)
{
    const std::initializer_list<FrameCase> cases {
        { "laptop", frameOf(DeviceFrame::Kind::laptop), { 1512, 982 } },
        { "phone", frameOf(DeviceFrame::Kind::phone), { 393, 852 } },
        { "landscape phone", frameOf(DeviceFrame::Kind::phone), { 852, 393 } },
        { "tablet", frameOf(DeviceFrame::Kind::tablet), { 820, 1180 } },
    };
    for (const FrameCase& c : cases) {
        const QPainterPath outline = c.frame.silhouette(c.frame.layout(c.shot * 0.5));
        const QImage body = *c.frame.bodyImage(c.shot, 0.5);
        int opaqueOutside = 0, clearInside = 0;
        for (int y = 0; y < body.height(); ++y)
            for (int x = 0; x < body.width(); ++x) {
                const int alpha = body.pixelColor(x, y).alpha();
                const bool inside = outline.contains(QPointF(x + 0.5, y + 0.5));
                opaqueOutside += alpha == 255 && !inside ? 1 : 0;
                clearInside += alpha == 0 && inside ? 1 : 0;
            }
        EXPECT_EQ(opaqueOutside, 0) << c.name;
        EXPECT_EQ(clearInside, 0) << c.name;
    }
}

TEST(RoundedRectPath, RadiiAreLimitedAndZeroIsSquare)
{
    const QPainterPath square = roundedRectPath({ 0, 0, 100, 40 }, 0, 0);
    EXPECT_TRUE(square.contains(QPointF(0.2, 0.2)));
    const QPainterPath rounded = roundedRectPath({ 0, 0, 100, 40 }, 0, 50);
    EXPECT_TRUE(rounded.contains(QPointF(0.2, 0.2)));
    EXPECT_FALSE(rounded.contains(QPointF(1, 39)));  // bottom radius limited to 20, still round
    EXPECT_TRUE(rounded.contains(QPointF(20, 39)));
    EXPECT_EQ(rounded.boundingRect(), QRectF(0, 0, 100, 40));
}

TEST(DeviceFrameRender, ShotEdgesKeepTheirOwnColours)
{
    // A white picture whose far column and last row are black, laid in at a half-pixel offset
    // (14.5 units at scale 1): the near edges must stay white, not take in the far edges.
    QImage picture = test::filledImage(393, 852, Qt::white);
    for (int y = 0; y < 852; ++y)
        picture.setPixelColor(392, y, Qt::black);
    for (int x = 0; x < 393; ++x)
        picture.setPixelColor(x, 851, Qt::black);
    const QImage plainOut = frameOf(DeviceFrame::Kind::phone).render(test::filledImage(393, 852, Qt::white));
    const QImage out = frameOf(DeviceFrame::Kind::phone).render(picture);
    struct Case { const char* edge; int x, y; };
    for (const auto& [edge, x, y] : std::initializer_list<Case> { { "left", 14, 400 }, { "top", 200, 14 } })
        expectColor(out.pixelColor(x, y), plainOut.pixelColor(x, y), edge, 3);
    // Inside the edge, where the fill changes its source, a flat picture stays flat.
    for (int i = 15; i < 26; ++i) {
        expectColor(plainOut.pixelColor(i, 400), Qt::white, "column " + std::to_string(i), 0);
        expectColor(plainOut.pixelColor(100, i), Qt::white, "row " + std::to_string(i), 0);
        expectColor(plainOut.pixelColor(100, 840 + i), Qt::white, "row " + std::to_string(840 + i), 0);
    }
}
