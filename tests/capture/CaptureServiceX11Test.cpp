/*
 * Takes area, display and window captures of a live X11 screen and compares them with what is
 * known to be on it. test::FixtureWindow shows a known pattern from another process, while
 * SolidWindow belongs to this one, so the tests can tell windows that must appear from our own,
 * which a display capture leaves out. awaitCapture() turns the completion callback into a result
 * that the test can check in line. The last test captures an accessible application under a window
 * manager, where picture, window facts and elements have to agree.
 */
#include "AccessibilityHarness.h"
#include "capture/CaptureService.h"
#include "capture/CaptureWindows.h"
#include "capture/HiddenOwnWindows.h"
#include "model/CaptureRects.h"
#include "platform/Permissions.h"
#include "model/QtConversions.h"
#include "support/AwaitCapture.h"
#include "support/DesktopPeers.h"
#include "support/FixturePattern.h"
#include "support/FixtureWindow.h"
#include "support/Xdotool.h"
#include "support/Xwininfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::awaitCapture;

namespace {

// A single-coloured window of this process. Its colour makes it obvious in a picture that should
// not contain it.
class SolidWindow final : public QWidget {
public:
    SolidWindow(QRect geometry, QColor color)
    {
        // Bypassing the window manager keeps the window unframed and exactly where setGeometry()
        // puts it, so the tests can reckon with its coordinates.
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
        setGeometry(geometry);
    }

    // Shown above everything and painted.
    bool showOnTop()
    {
        show();
        if (!QTest::qWaitForWindowExposed(this, 5000))
            return false;
        // Being exposed only means that the window may paint now; the pause gives the colour time
        // to reach the screen.
        QTest::qWait(100);
        return true;
    }
};

}

TEST(CaptureService, AnAreaCaptureHoldsExactlyThePaintedPixels)
{
    const test::FixtureWindow window(QRect(400, 300, 320, 240));
    ASSERT_TRUE(window.isReady());
    const Rect area(420, 310, 200, 150);
    const CaptureService::Result result = awaitCapture(
        [&](CaptureService::Completion done) { CaptureService().captureArea(area, std::nullopt, done); });
    ASSERT_TRUE(result.has_value()) << errorDescription(result.error()).toStdString();
    EXPECT_EQ(result->rect, area);
    EXPECT_EQ(result->kind, Capture::Kind::area);
    EXPECT_EQ(result->windowTitle, QStringLiteral("Selected Area"));
    EXPECT_FALSE(result->screenSize.has_value());
    // The area starts at 420,310 and the window at 400,300, so the expected pixels begin 20 across
    // and 10 down in the pattern.
    const QImage expected = test::fixturePattern(window.geometry().size()).copy(20, 10, 200, 150);
    ASSERT_EQ(result->image.format(), QImage::Format_ARGB32_Premultiplied);
    // Equal sizes keep the loops below within both images, as pixel() needs valid coordinates.
    ASSERT_EQ(result->image.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(result->image.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

TEST(CaptureService, OurOwnWindowIsKeptOutOfADisplayCaptureAndComesBack)
{
    const test::FixtureWindow window(QRect(200, 200, 300, 300));
    ASSERT_TRUE(window.isReady());
    // Lies wholly within the fixture window, 50 across and 60 down, so a capture that held it
    // would show a red patch in the pattern.
    SolidWindow ours(QRect(250, 260, 120, 90), QColor(255, 0, 0));
    ASSERT_TRUE(ours.showOnTop());

    const CaptureService::Result result
        = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(0, done); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Capture::Kind::display);
    EXPECT_EQ(result->rect, fromQt(QRectF(QGuiApplication::primaryScreen()->geometry())));
    EXPECT_EQ(result->windowTitle, QGuiApplication::primaryScreen()->name());
    // The window's screen geometry is used directly as image coordinates, which needs a primary
    // screen that starts at 0,0 and has one image pixel per unit.
    EXPECT_EQ(result->image.copy(window.geometry()), test::fixturePattern(window.geometry().size()));
    // Leaving the window out must not last: after the capture it is visible again at the same
    // place.
    EXPECT_TRUE(ours.isVisible());
    EXPECT_EQ(ours.geometry(), QRect(250, 260, 120, 90));
}

// The picture waits until the screen no longer shows our window: until the window beneath has
// drawn what ours covered, however long it takes over it (within reason), or the compositor has
// drawn the screen without it, fading it out or not.
TEST(CaptureService, OurOwnWindowIsKeptOutWhateverRedrawsTheScreenBeneath)
{
    struct Case {
        const char* name;
        std::optional<bool> fading; // none: no compositor
        int beneathBusyMs;
    };
    for (const auto& [name, fading, busy] : std::initializer_list<Case> {
             { "a window beneath that is slow to repaint", std::nullopt, 300 },
             { "picom", false, 0 },
             { "picom fading windows out", true, 0 },
         }) {
        SCOPED_TRACE(name);
        // Declared before the windows, so it is destroyed after them and keeps drawing the screen
        // for as long as they exist.
        std::optional<test::CompositorProcess> compositor;
        if (fading) {
            compositor.emplace(*fading);
            ASSERT_TRUE(compositor->isReady());
        }
        test::FixtureWindow window(QRect(200, 200, 300, 300));
        ASSERT_TRUE(window.isReady());
        SolidWindow ours(QRect(250, 260, 120, 90), QColor(255, 0, 0));
        ASSERT_TRUE(ours.showOnTop());
        QTest::qWait(fading ? 500 : 0); // both have faded in
        if (busy > 0) {
            // Holds up the fixture's repainting just before the capture. About 280 of the 300 ms
            // are left when the capture begins, so a picture taken at once would lack the pattern
            // where our window had been.
            window.pause(busy);
            QTest::qWait(20); // it has read the line
        }

        const CaptureService::Result result
            = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(0, done); });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->image.copy(window.geometry()), test::fixturePattern(window.geometry().size()));
        EXPECT_TRUE(ours.isVisible());
    }
}

// A window Qt still counts as shown but the server does not show (another client destroyed it,
// or the window manager keeps it minimised) has nothing on the screen to take away: hiding it
// would wait for a redraw that never comes, and showing it afterwards would bring it back.
TEST(CaptureService, OurWindowThatTheServerNoLongerShowsIsLeftAlone)
{
    const test::WindowManagerProcess manager;
    ASSERT_TRUE(manager.isReady());
    struct Case {
        const char* name;
        const char* xdotoolCommand;
    };
    for (const auto& [name, command] : std::initializer_list<Case> {
             { "destroyed by another client", "windowclose" },
             { "minimised by the window manager", "windowminimize" },
         }) {
        SCOPED_TRACE(name);
        QWidget ours; // managed, so that the window manager can minimise it
        ours.setGeometry(250, 260, 220, 90);
        ours.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours, 5000));
        // xdotool takes the window as a decimal number in text form.
        const QString id = QString::number(ours.winId());
        test::xdotool({ QString::fromLatin1(command), id });
        QTest::qWait(200); // the server and the window manager have dealt with it
        // The case depends on this disagreement: Qt believes that the window is shown while the
        // server does not show it.
        ASSERT_TRUE(ours.isVisible()) << "Qt still counts it as shown";

        {
            // The inner block ends this object before the capture starts, so the two do not
            // overlap.
            const HiddenOwnWindows hidden;
            EXPECT_TRUE(hidden.isEmpty());
        }
        const CaptureService::Result result
            = awaitCapture([](CaptureService::Completion done) { CaptureService().captureDisplay(0, done); });
        ASSERT_TRUE(result.has_value());
        // Gives a wrongly repeated show time to reach the server before the check.
        QTest::qWait(200);
        // The server is asked here because Qt's own isVisible() was true all along and would prove
        // nothing.
        EXPECT_FALSE(test::isViewable(ours.winId())) << "not shown again by the capture";
    }
}

TEST(CaptureService, ADisplayIndexThatDoesNotExistIsGone)
{
    const int count = int(QGuiApplication::screens().size());
    // Valid indices run from 0 to count - 1, so these are one below the range, the first one past
    // it and one well beyond it.
    for (int index : { -1, count, count + 3 }) {
        const CaptureService::Result result
            = awaitCapture([index](CaptureService::Completion done) { CaptureService().captureDisplay(index, done); });
        ASSERT_FALSE(result.has_value()) << index;
        EXPECT_EQ(result.error(), CaptureError::displayGone);
    }
    // An area wholly off every screen falls to the primary screen and clips to nothing.
    const CaptureService::Result off = awaitCapture([](CaptureService::Completion done) {
        CaptureService().captureArea(Rect(-5000, -5000, 100, 100), std::nullopt, done);
    });
    ASSERT_FALSE(off.has_value());
    EXPECT_EQ(off.error(), CaptureError::displayGone);
    EXPECT_EQ(errorDescription(off.error()), QStringLiteral("That display isn't available any more."));
}

TEST(CaptureService, AWindowCaptureShowsTheWholeWindowEvenWhenCovered)
{
    const test::FixtureWindow window(QRect(300, 300, 260, 180));
    ASSERT_TRUE(window.isReady());
    // Covers 100 by 80 pixels inside the window, starting 80 across and 50 down. Reading the
    // screen there would give blue, so the full pattern can only come from the window's own
    // contents.
    SolidWindow cover(QRect(380, 350, 100, 80), QColor(0, 0, 255));
    ASSERT_TRUE(cover.showOnTop());

    // Filled in by hand, as this test does not look the window up in the list. The capture hands
    // the bounds, owner name and title back unchanged.
    WindowInfo info;
    info.id = window.windowID();
    info.pid = std::int32_t(window.pid());
    info.bounds = fromQt(QRectF(window.geometry()));
    info.ownerName = QStringLiteral("pixoranda-fixture-window");
    info.title = QStringLiteral("Fixture");
    const CaptureService::Result result
        = awaitCapture([&](CaptureService::Completion done) { CaptureService().captureWindow(info, done); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Capture::Kind::window);
    EXPECT_EQ(result->rect, info.bounds);
    EXPECT_EQ(result->appName, info.ownerName);
    EXPECT_EQ(result->windowTitle, info.title);
    EXPECT_EQ(result->image, test::fixturePattern(window.geometry().size()));

    // Only the id changes, to one that no window is expected to have, so the error comes from the
    // lookup and not from the other facts.
    info.id = 0x7ffffff0;
    const CaptureService::Result gone
        = awaitCapture([&](CaptureService::Completion done) { CaptureService().captureWindow(info, done); });
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), CaptureError::windowGone);
}

namespace {

std::optional<WindowInfo> listedWindow(const QString& title)
{
    const std::vector<WindowInfo> windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly);
    // The title is wrapped so that two optionals are compared; a window without a title never
    // matches. The found entry is copied out, since the list ends with this function.
    const auto found = std::ranges::find(windows, std::optional(title), &WindowInfo::title);
    return found == windows.end() ? std::nullopt : std::optional(*found);
}

// The pointer leads into capture.elements, so the capture has to outlive it.
const UIElementSnapshot* findElement(const Capture& capture, const QString& role, const QString& title)
{
    for (const UIElementSnapshot& element : capture.elements)
        if (element.role == role && element.title == title)
            return &element;
    return nullptr;
}

}

// A real application under a window manager: the walk, the window list and the frame all meet.
TEST(CaptureService, CapturesOfAnAccessibleWindowCarryItsElementsRelationAndFrame)
{
    // Window manager, bus and permission must be in place before the application starts, as the
    // walk and the window's frame depend on them.
    ASSERT_TRUE(test::startWindowManager());
    ASSERT_TRUE(test::startAccessibilityBus());
    requestPermission(PermissionKind::accessibility);
    ASSERT_TRUE(isAccessibilityTrusted());
    const QString title = QStringLiteral("Capture Fixture");
    const auto app = test::AccessibleApp::qtFixture({ "--caption", title, "--rect", "240,180,420,360" });
    ASSERT_TRUE(app->waitUntilAccessible());
    ASSERT_TRUE(test::waitUntil([&] { return listedWindow(title).has_value(); }, 10000));
    const WindowInfo window = *listedWindow(title);
    QTest::qWait(200);

    // The whole window: it is the host, and its frame is kept although it fills the capture. The
    // picture comes first, with the window's facts but before the walk has found anything.
    std::vector<Capture> pictures;
    const CaptureService::Result whole = awaitCapture([&](CaptureService::Completion done) {
        // The empty fourth argument means that no pixels are handed over, so the service takes the
        // picture itself. The last argument receives that picture ahead of the completed capture.
        CaptureService().captureArea(window.bounds, std::nullopt, done, {}, [&](Capture picture) {
            // The early picture has to arrive on the application's main thread; the vector is
            // filled without a lock.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            pictures.push_back(std::move(picture));
        });
    });
    ASSERT_TRUE(whole.has_value());
    // The picture is delivered exactly once. The check is fatal because pictures[0] is read next.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].image, whole->image);
    EXPECT_EQ(pictures[0].rect, whole->rect);
    EXPECT_EQ(pictures[0].windowRelation, whole->windowRelation);
    EXPECT_EQ(pictures[0].windowFrame, whole->windowFrame);
    EXPECT_TRUE(pictures[0].elements.empty());
    EXPECT_TRUE(pictures[0].sensitive.empty());
    EXPECT_EQ(whole->windowRelation, WindowRelation::wholeWindow());
    ASSERT_TRUE(whole->windowFrame.has_value());
    // The window's frame is a fraction of the capture, like the elements' frames, so a window that
    // fills it is 0,0 with size 1,1.
    EXPECT_TRUE(rectsNearlyEqual(*whole->windowFrame, Rect(0, 0, 1, 1), 1e-9));
    const UIElementSnapshot* button = findElement(*whole, QStringLiteral("AXButton"), QStringLiteral("Save Changes"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(Rect(0, 0, 1, 1).contains(button->frame.center()));
    // With permission given and enough elements found, there is nothing to ask the user for.
    EXPECT_FALSE(whole->elementsNote.has_value());
    EXPECT_TRUE(std::ranges::any_of(whole->sensitive,
        [](const SensitiveRegion& region) { return region.kind == SensitiveRegion::Kind::password; }));
    EXPECT_EQ(whole->windowCornerRadius, std::optional<double>(0)); // X windows have square corners

    // Part of the window: related to its owner, no frame (the window fills the capture).
    const Rect inner = window.bounds.insetBy(60, 60);
    const CaptureService::Result part = awaitCapture(
        [&](CaptureService::Completion done) { CaptureService().captureArea(inner, std::nullopt, done); });
    ASSERT_TRUE(part.has_value());
    // The relation names the owning application and not the window's title.
    EXPECT_EQ(part->windowRelation, WindowRelation::partOfWindow(window.ownerName));
    EXPECT_FALSE(part->windowFrame.has_value());

    // The window itself, frame and title bar included.
    const CaptureService::Result shot
        = awaitCapture([&](CaptureService::Completion done) { CaptureService().captureWindow(window, done); });
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->rect, window.bounds);
    // The listed bounds are the outer ones, so the image size shows that the frame was captured
    // too, at one pixel per unit.
    EXPECT_EQ(shot->image.size(), QSize(int(window.bounds.width()), int(window.bounds.height())));
    EXPECT_EQ(shot->appName, window.ownerName);
    EXPECT_EQ(shot->windowTitle, title);
    EXPECT_NE(findElement(*shot, QStringLiteral("AXButton"), QStringLiteral("Save Changes")), nullptr);
}
