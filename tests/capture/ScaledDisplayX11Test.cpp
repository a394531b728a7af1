// Window bounds on a display whose device pixel ratio is 2, on an X server of the test's own with
// a window manager: the window list speaks X pixels, captures speak points.
#include "AccessibilityHarness.h"
#include "capture/CaptureService.h"
#include "model/CaptureRects.h"
#include "support/AwaitCapture.h"
#include "support/DisplayOfItsOwn.h"
#include "support/FixtureWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::runsInside;

TEST(ScaledDisplay, WindowBoundsAndFramesAreInPoints)
{
    if (runsInside())
        GTEST_SKIP() << "this is the outer half";
    test::DisplayOfItsOwn display(QStringLiteral("2560x1600"));
    ASSERT_TRUE(display.isReady());
    display.environment().insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    display.expectInsideTestsPass(QStringLiteral("ScaledDisplayInside.*"));
}

TEST(ScaledDisplayInside, WindowBoundsAndFramesAreInPoints)
{
    if (!runsInside())
        GTEST_SKIP() << "runs on the scaled server that ScaledDisplay starts";
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2);
    ASSERT_TRUE(test::startWindowManager());
    // The fixture runs at the same scale: it is placed in points too.
    const QRect placed(300, 250, 480, 320);
    const test::FixtureWindow fixture(placed, true);
    ASSERT_TRUE(fixture.isReady());
    std::optional<WindowInfo> window;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const std::vector<WindowInfo> windows = CaptureService::candidateWindows({}, false);
        const auto found = std::ranges::find(windows, std::int32_t(fixture.pid()), &WindowInfo::pid);
        window = found == windows.end() ? std::nullopt : std::optional(*found);
        return window.has_value();
    }, 10000));

    // The outer frame: the window where it was placed, with the window manager's border and title
    // bar around it (its form may have made it taller than asked).
    const Rect& bounds = window->bounds;
    for (const auto& [edge, outer, inner] : { std::tuple { "left", bounds.minX(), double(placed.left()) },
             std::tuple { "top", bounds.minY(), double(placed.top()) },
             std::tuple { "right", -bounds.maxX(), -double(placed.x() + placed.width()) } }) {
        EXPECT_LE(outer, inner) << edge;
        EXPECT_GE(outer, inner - 15) << edge;
    }
    EXPECT_GT(bounds.height(), placed.height());
    EXPECT_LT(bounds.height(), placed.height() * 1.5);

    // An area whose right half is the window: the frame and the relation are measured in points.
    const Rect area(bounds.minX() - 100, bounds.minY() + 20, 200, 100);
    const CaptureService::Result half
        = test::awaitCapture([&](CaptureService::Completion done) { CaptureService().captureArea(area, std::nullopt, done); });
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->image.size(), QSize(400, 200));
    ASSERT_TRUE(half->windowFrame.has_value());
    EXPECT_TRUE(rectsNearlyEqual(*half->windowFrame, Rect(0.5, 0, 0.5, 1), 0.01));
    EXPECT_EQ(half->windowRelation, WindowRelation::none());

    const CaptureService::Result whole
        = test::awaitCapture([&](CaptureService::Completion done) { CaptureService().captureArea(bounds, std::nullopt, done); });
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->windowRelation, WindowRelation::wholeWindow());

    // The window itself: its points at two pixels each.
    const CaptureService::Result shot
        = test::awaitCapture([&](CaptureService::Completion done) { CaptureService().captureWindow(*window, done); });
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->rect, bounds);
    EXPECT_NEAR(shot->image.width(), bounds.width() * 2, 1);
    EXPECT_NEAR(shot->image.height(), bounds.height() * 2, 1);
}
