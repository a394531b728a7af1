/*
 * Checks the geometry of device frames drawn around a screenshot, with hand-computed numbers and
 * no rendering. A shot size goes through layout(), which yields canvas, body, screen and shot
 * rectangles plus a scale; visibleShotRect() and screenClipPath() then take that same layout, so a
 * frame and the layout it produced have to be used together. The remaining tests cover the static
 * choice of a frame kind from a shot's proportions and the recognition of phone screenshot sizes,
 * neither of which needs a frame instance.
 */
#include "model/DeviceFrame.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

// The layout tests depend only on a fill being present, since that is what reserves the status
// bar; the two colours never enter an expected value.
const DeviceFrame::StatusBarFill someFill { { 1, 1, 1 }, { 0, 0, 0 } };

DeviceFrame frameOf(DeviceFrame::Kind kind)
{
    DeviceFrame frame;
    frame.kind = kind;
    return frame;
}

// Without a fill the optional status bar stays unset, and the shot then starts at the top of the
// screen instead of below the bar.
DeviceFrame phone(bool withFill, double scroll = 0)
{
    DeviceFrame frame = frameOf(DeviceFrame::Kind::phone);
    if (withFill)
        frame.statusBar = someFill;
    frame.scroll = scroll;
    return frame;
}

}

// The expected numbers are fixed margins multiplied by the scale. At scale 1 a laptop adds 90
// units left and right, 20 above and 43 below: 1512 + 180 = 1692 and 982 + 63 = 1045. A phone adds
// 14.5 on each side and a tablet 36. The laptop scale follows the width, 3024 / 1512 = 2, while
// the tablet gives 1 for 820 as the short side in either orientation. A square tablet shot does
// not count as portrait.
TEST(DeviceFrameLayout, TablesOfEachKind)
{
    struct Case {
        DeviceFrame frame;
        Size shot;
        DeviceFrame::Layout expected;
    };
    const DeviceFrame laptop = frameOf(DeviceFrame::Kind::laptop);
    const DeviceFrame tablet = frameOf(DeviceFrame::Kind::tablet);
    const std::initializer_list<Case> cases {
        { laptop, { 1512, 982 }, { { 1692, 1045 }, { 70, 0, 1552, 1029 }, { 90, 20, 1512, 982 }, { 90, 20, 1512, 982 }, 1, false } },
        // Twice the size: everything doubles.
        { laptop, { 3024, 1964 }, { { 3384, 2090 }, { 140, 0, 3104, 2058 }, { 180, 40, 3024, 1964 }, { 180, 40, 3024, 1964 }, 2, false } },
        { phone(true), { 393, 852 }, { { 422, 881 }, { 3, 3, 416, 875 }, { 14.5, 14.5, 393, 852 }, { 14.5, 73.5, 393, 852 }, 1, true } },
        { phone(false), { 393, 852 }, { { 422, 881 }, { 3, 3, 416, 875 }, { 14.5, 14.5, 393, 852 }, { 14.5, 14.5, 393, 852 }, 1, true } },
        { tablet, { 820, 1180 }, { { 892, 1252 }, { 3, 3, 886, 1246 }, { 36, 36, 820, 1180 }, { 36, 36, 820, 1180 }, 1, true } },
        { tablet, { 1180, 820 }, { { 1252, 892 }, { 3, 3, 1246, 886 }, { 36, 36, 1180, 820 }, { 36, 36, 1180, 820 }, 1, false } },
        { tablet, { 820, 820 }, { { 892, 892 }, { 3, 3, 886, 886 }, { 36, 36, 820, 820 }, { 36, 36, 820, 820 }, 1, false } },
        // A laptop shot taller than wide is still not portrait.
        { laptop, { 1512, 2000 }, { { 1692, 2063 }, { 70, 0, 1552, 2047 }, { 90, 20, 1512, 2000 }, { 90, 20, 1512, 2000 }, 1, false } },
    };
    for (const auto& [frame, shot, expected] : cases) {
        const DeviceFrame::Layout layout = frame.layout(shot);
        // The cases share one loop, so the label is what tells which kind and size failed.
        const std::string label = std::string(rawValue(frame.kind)) + " " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
        EXPECT_DOUBLE_EQ(layout.canvas.width, expected.canvas.width) << label;
        EXPECT_DOUBLE_EQ(layout.canvas.height, expected.canvas.height) << label;
        EXPECT_EQ(layout.body, expected.body) << label;
        EXPECT_EQ(layout.screen, expected.screen) << label;
        EXPECT_EQ(layout.shot, expected.shot) << label;
        EXPECT_DOUBLE_EQ(layout.scale, expected.scale) << label;
        EXPECT_EQ(layout.portrait, expected.portrait) << label;
    }
}

// The status bar takes 59 units from the 852-unit screen, so the visible part starts at 14.5 + 59
// = 73.5 and is 852 - 59 = 793 tall. Without a bar the visible part is the whole screen.
TEST(DeviceFrameLayout, PhoneScrollAndVisibleRect)
{
    const DeviceFrame framed = phone(true);
    EXPECT_EQ(framed.visibleShotRect(framed.layout({ 393, 852 })), Rect(14.5, 73.5, 393, 793));
    const DeviceFrame bare = phone(false);
    EXPECT_EQ(bare.visibleShotRect(bare.layout({ 393, 852 })), Rect(14.5, 14.5, 393, 852));

    // Overflow of a 2000-tall shot below a status bar: 2000 − 793 = 1207.
    struct Case { double scroll; double y; };
    // Scroll is the fraction of the overflow moved out at the top: 0.5 shifts the shot up by 1207
    // / 2 = 603.5. Values outside 0 to 1 are clamped, so 2 gives the same position as 1, and -1
    // the same as 0.
    for (const auto& [scroll, y] : std::initializer_list<Case> {
             { 0, 73.5 }, { 1, 73.5 - 1207 }, { 0.5, 73.5 - 603.5 }, { 2, 73.5 - 1207 }, { -1, 73.5 } }) {
        const DeviceFrame frame = phone(true, scroll);
        const DeviceFrame::Layout layout = frame.layout({ 393, 2000 });
        EXPECT_DOUBLE_EQ(layout.shot.origin.y, y) << scroll;
        // The layout keeps the full height of the shot. Cutting it to the screen is left to
        // visibleShotRect(), whose result stays put while the shot moves under it.
        EXPECT_EQ(layout.shot.size, (Size { 393, 2000 }));
        EXPECT_EQ(frame.visibleShotRect(layout), Rect(14.5, 73.5, 393, 793)) << scroll;
    }
    // A shot shorter than the screen stays at the top whatever the scroll.
    for (double scroll : { 0.0, 1.0 }) {
        const DeviceFrame frame = phone(true, scroll);
        // A width of 786 doubles the scale, so the status bar is 118 units tall. The shot has no
        // overflow to scroll through, and a scroll of 1 must not push it down to the bottom edge.
        const DeviceFrame::Layout layout = frame.layout({ 393 * 2, 393 * 2 });
        EXPECT_DOUBLE_EQ(layout.shot.origin.y, layout.screen.origin.y + 59 * 2) << scroll;
    }
}

TEST(DeviceFrameLayout, ClipPaths)
{
    const DeviceFrame framed = phone(true);
    const DeviceFrame::Layout layout = framed.layout({ 393, 852 });
    // With a status bar the clip starts at y = 73.5, which puts 60 outside and 80 inside. The
    // screen ends at 14.5 + 852 = 866.5, so the point at y = 866 is within its bounds and is
    // excluded only by the rounded corner.
    const QPainterPath clip = framed.screenClipPath(layout);
    EXPECT_FALSE(clip.contains(QPointF(200, 60)));   // the status bar is outside
    EXPECT_TRUE(clip.contains(QPointF(200, 80)));
    EXPECT_FALSE(clip.contains(QPointF(15, 866)));   // the continuous bottom-left corner
    EXPECT_TRUE(clip.contains(QPointF(200, 860)));
    EXPECT_FALSE(clip.contains(QPointF(14, 400)));   // left of the screen
    EXPECT_EQ(clip.fillRule(), Qt::WindingFill);

    const DeviceFrame laptop = frameOf(DeviceFrame::Kind::laptop);
    const DeviceFrame::Layout laptopLayout = laptop.layout({ 1512, 982 });
    const QPainterPath laptopClip = laptop.screenClipPath(laptopLayout);
    // The corner's centre is (100, 30). This point lies about 12.7 units from it, beyond the
    // radius of 10, while (96, 26) is about 5.7 away. At y = 40 the straight left edge has begun,
    // so x = 91 is inside.
    EXPECT_FALSE(laptopClip.contains(QPointF(91, 21)));   // inside the 10-unit corner
    EXPECT_TRUE(laptopClip.contains(QPointF(96, 26)));
    EXPECT_TRUE(laptopClip.contains(QPointF(91, 40)));
    EXPECT_EQ(laptopClip.boundingRect(), QRectF(90, 20, 1512, 982));
}

TEST(PhoneOutlinePath, ContinuousCorners)
{
    const QPainterPath path = phoneOutlinePath({ 0, 0, 200, 400 }, 20);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 200, 400));
    // The straight edge ends 1.528 × r from the corner; beyond that the corner is cut.
    EXPECT_TRUE(path.contains(QPointF(31, 0.5)));
    EXPECT_FALSE(path.contains(QPointF(3, 3)));
    EXPECT_TRUE(path.contains(QPointF(12, 12)));
    // The corner length is limited by half the short side: a 20-wide rectangle is a capsule.
    EXPECT_EQ(phoneOutlinePath({ 0, 0, 20, 400 }, 100).boundingRect(), QRectF(0, 0, 20, 400));
}

TEST(DeviceFrameFit, BoundariesOnBothSides)
{
    using K = DeviceFrame::Kind;
    struct Case { K kind; Size size; bool fits; };
    // Each limit is tested with a size on it and one just past it. A laptop needs width / height
    // of at least 1.25, a phone height / width from 1.7 to 40, and a tablet a long side 1.2 to
    // 1.65 times the short one, whichever way it is turned. Zero, negative and NaN sizes fit
    // nothing; -120 by -100 is there because its quotient alone, 1.2, would look like a tablet.
    for (const auto& [kind, size, fits] : std::initializer_list<Case> {
             { K::laptop, { 1250, 1000 }, true }, { K::laptop, { 1249, 1000 }, false }, { K::laptop, { 4000, 10 }, true },
             { K::phone, { 1000, 1700 }, true }, { K::phone, { 1000, 1699 }, false }, { K::phone, { 100, 4000 }, true },
             { K::phone, { 100, 4010 }, false },
             { K::tablet, { 1200, 1000 }, true }, { K::tablet, { 1199, 1000 }, false }, { K::tablet, { 1650, 1000 }, true },
             { K::tablet, { 1651, 1000 }, false }, { K::tablet, { 1000, 1650 }, true }, { K::tablet, { 1000, 1199 }, false },
             { K::tablet, { 1024, 768 }, true }, { K::tablet, { 768, 1024 }, true }, { K::tablet, { 1000, 1000 }, false },
             { K::tablet, { 1600, 900 }, false },
             { K::laptop, { 0, 100 }, false }, { K::phone, { 100, 0 }, false }, { K::tablet, { -120, -100 }, false },
             { K::laptop, { std::nan(""), 1 }, false } })
        EXPECT_EQ(DeviceFrame::fits(kind, size), fits) << rawValue(kind) << " " << size.width << "x" << size.height;
}

TEST(DeviceFrameFit, Suggestions)
{
    using K = DeviceFrame::Kind;
    struct Case { std::optional<K> preferred; Size size; std::optional<K> expected; };
    // A preferred kind wins whenever it fits; otherwise the kinds are tried in an order that
    // depends on the proportions, and nullopt means none fits. The order changes between 1.439 and
    // 1.45, a range where laptop and tablet both fit, so moving that threshold changes the answer.
    for (const auto& [preferred, size, expected] : std::initializer_list<Case> {
             { std::nullopt, { 1440, 900 }, K::laptop }, { K::phone, { 1440, 900 }, K::laptop },
             { K::tablet, { 1440, 900 }, K::tablet }, // 1.6 suits a tablet too, and it was asked for
             { std::nullopt, { 1180, 820 }, K::tablet }, // 1.439: tall order, the phone does not fit
             { std::nullopt, { 1300, 1000 }, K::tablet }, // fits laptop and tablet; tall order tries the tablet first
             { std::nullopt, { 1450, 1000 }, K::laptop }, // 1.45: broad order
             { std::nullopt, { 393, 852 }, K::phone },
             { std::nullopt, { 1000, 1000 }, std::nullopt }, { K::laptop, { 0, 0 }, std::nullopt },
             { std::nullopt, { 0, 100 }, std::nullopt } })
        EXPECT_EQ(DeviceFrame::suggestedKind(preferred, size), expected) << size.width << "x" << size.height;
}

TEST(PhoneScreenshotSize, KnownSizesUprightOnly)
{
    struct Case { double w, h; bool phone; };
    // Sizes are compared with known ones, allowing a small deviation: 1078x2338 and 1081x2342
    // pass, but 1083x2340 and 1080x2343 do not. Proportions alone are not enough, as 1000x2000
    // would fit a phone frame yet is rejected here, and so is a known size turned sideways.
    for (const auto& [w, h, phone] : std::initializer_list<Case> {
             { 1179, 2556, true }, { 1081, 2342, true }, { 750, 1334, true }, { 320, 568, true }, { 1290, 2796, true },
             { 1320, 2868, true }, { 1078, 2338, true }, { 2556, 1179, false }, { 1083, 2340, false }, { 1080, 2343, false },
             { 1000, 2000, false } })
        EXPECT_EQ(isPhoneScreenshotSize(w, h), phone) << w << "x" << h;
}
