/*
 * Runs the element targeting end to end on a live X11 window instead of sample data. A fixture
 * application is started, its window is found by title and captured together with its elements,
 * and the capture is loaded into an editor model that is then hovered and clicked. The window
 * manager, the accessibility bus and the permission must be in place before the application
 * starts.
 */
#include "AccessibilityHarness.h"
#include "capture/CaptureService.h"
#include "capture/CaptureWindows.h"
#include "capture/support/AwaitCapture.h"
#include "platform/Permissions.h"
#include "support/EditorFixture.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

// Takes the first on-screen window with this title. The title is wrapped in an optional so that
// untitled windows compare as unequal.
std::optional<WindowInfo> listedWindow(const QString& title)
{
    const std::vector<WindowInfo> windows = CaptureWindows::windowList(CaptureWindows::ListOption::onScreenOnly);
    const auto found = std::ranges::find(windows, std::optional(title), &WindowInfo::title);
    return found == windows.end() ? std::nullopt : std::optional(*found);
}

// A real application's window captured with its accessibility tree: pointing at its button with
// the box tool highlights exactly that button, and a click marks it.
TEST(EditorModelOnARealWindow, TheBoxToolHighlightsAndMarksTheButtonUnderThePointer)
{
    ASSERT_TRUE(startWindowManager());
    ASSERT_TRUE(startAccessibilityBus());
    requestPermission(PermissionKind::accessibility);
    ASSERT_TRUE(isAccessibilityTrusted());
    const QString title = QStringLiteral("Editor Fixture");
    const auto app = AccessibleApp::qtFixture({ "--caption", title, "--rect", "260,200,420,360" });
    ASSERT_TRUE(app->waitUntilAccessible());
    // Being accessible does not mean being listed yet, so the window is awaited separately and
    // looked up again after a short pause.
    ASSERT_TRUE(waitUntil([&] { return listedWindow(title).has_value(); }, 10000));
    QTest::qWait(200);
    const WindowInfo window = *listedWindow(title);
    const CaptureService::Result shot
        = awaitCapture([&](CaptureService::Completion done) { CaptureService().captureWindow(window, done); });
    ASSERT_TRUE(shot.has_value());
    const auto button = std::ranges::find_if(shot->elements, [](const UIElementSnapshot& e) {
        return e.role == QLatin1String("AXButton") && e.title == QLatin1String("Save Changes");
    });
    ASSERT_NE(button, shot->elements.end());

    EditorFixture fixture;
    const auto model = fixture.makeModel(*shot);
    model->setTool(AnnotationKind::box);
    const Point centre = button->frame.center();
    model->setHoverShotPoint(centre);
    model->refreshHover();
    model->refreshHoveredElement(true);
    EXPECT_EQ(model->hovered(), *button);

    model->elementClick(MarkSpace::shot, centre);
    ASSERT_EQ(model->annotations().size(), 1u);
    // The mark takes the element's exact frame and its title as label.
    EXPECT_EQ(model->annotations()[0].frame, button->frame);
    EXPECT_EQ(model->annotations()[0].elementLabel, QStringLiteral("Save Changes"));
}

}

}
