// The editor's header as the accessibility tree and the window manager see it: the real
// application with toolkit accessibility on, its editor opened by the display hot key, its tree
// read with the capture's own accessibility walk.
#include "AccessibilityHarness.h"
#include "editorwindow/CanvasPlacement.h"
#include "model/AnnotationColor.h"
#include "model/CanvasLayout.h"
#include "model/QtConversions.h"
#include "platform/Permissions.h"
#include "platform/Preferences.h"
#include "support/AppWindows.h"
#include "support/RunningPixoranda.h"
#include "support/Xclip.h"
#include "support/Xdotool.h"

#include <algorithm>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// Starts a fresh application for each test and leaves the editor's window as it was first listed.
// The order in SetUp matters: the window manager and the cleared preference must be in place
// before the process starts, and the hot key is sent only once it has launched.
class EditorChromeX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::startWindowManager());
        // A size remembered from an earlier run would change the editor's dimensions; the sync
        // writes the removal out before the other process reads the preferences.
        Preferences::shared().remove(QStringLiteral("editorWindowSize"));
        Preferences::shared().sync();
        app.emplace(test::RunningPixoranda::Options { .accessibleTree = true });
        ASSERT_TRUE(app->waitUntilLaunched());
        ASSERT_TRUE(isAccessibilityTrusted());
        test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+alt+super+3") });
        editor = test::listedWindow(QStringLiteral("Full Screen"));
        ASSERT_TRUE(editor) << "the editor opened";
    }

    // Walks the tree anew on every call, within the bounds recorded in SetUp; once the window has
    // moved, those are out of date.
    AXSnapshotter::Result walkEditor() { return test::walkWindows(editor->bounds); }

    std::optional<test::RunningPixoranda> app;
    std::optional<WindowInfo> editor;
};

}

TEST_F(EditorChromeX11, TheHeadersControlsReadWithTheirNamesHelpsAndStates)
{
    AXSnapshotter::Result result;
    // The window can be listed before its controls are in the tree, so this walks until one is
    // found. The lambda stores each walk in result, which leaves the successful one for the checks
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return test::named(result = walkEditor(), QStringLiteral("Rectangle")) != nullptr; }, test::slowDeadlineMs))
        << result.elements.size() << " elements";
    // The help is compared with the element's description. Undo and Redo are expected to be
    // disabled because nothing has been edited yet.
    struct Expected {
        const char* name;
        const char* role;
        const char* help;
        bool enabled;
    };
    for (const Expected& expected : std::initializer_list<Expected> {
             { "Select", "AXCheckBox", "Select  V", true },
             { "Rectangle", "AXCheckBox", "Rectangle  R", true },
             { "Arrow", "AXCheckBox", "Arrow  A", true },
             { "Arrow style", "AXButton", "Arrow style", true },
             { "Add image", "AXButton", "Add Image…  I", true },
             { "Annotation colour: blue", "AXButton", "Colour", true },
             { "Undo  Ctrl+Z", "AXButton", "Undo  Ctrl+Z", false },
             { "Redo  Ctrl+Shift+Z", "AXButton", "Redo  Ctrl+Shift+Z", false },
             { "Copy", "AXButton", "Copy  Ctrl+C", true },
             { "Save", "AXButton", "Save  Ctrl+S", true },
             { "More actions", "AXButton", "More actions", true },
         }) {
        const UIElementSnapshot* element = test::named(result, QString::fromUtf8(expected.name));
        ASSERT_NE(element, nullptr) << expected.name;
        EXPECT_EQ(element->role, QString::fromLatin1(expected.role)) << expected.name;
        EXPECT_EQ(element->elementDescription, QString::fromUtf8(expected.help)) << expected.name;
        EXPECT_EQ(element->isEnabled, expected.enabled) << expected.name;
    }
}

TEST_F(EditorChromeX11, DraggingTheEmptyHeaderMovesTheWindow)
{
    const Rect before = editor->bounds;
    // The title block, left of the tools: no control there.
    const int x = int(before.origin.x) + 60;
    // 28 is half of the header's 56 points, the height the arrow test also uses.
    const int y = int(before.origin.y) + 22 + 28;
    test::xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y) });
    test::xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    // The window manager takes the move over from where the pointer is when the application asks
    // it to: the pointer stays put until then.
    QTest::qWait(600);
    // Five steps of 30 left and 20 down end 150 left and 100 down of the start, the shift checked
    // below; the pauses give the window manager separate moves to follow.
    for (int step = 1; step <= 5; ++step) {
        test::xdotool({ QStringLiteral("mousemove"), QString::number(x - 30 * step), QString::number(y + 20 * step) });
        QTest::qWait(80);
    }
    QTest::qWait(300);
    test::xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    std::optional<WindowInfo> after;
    // Allows 25 either way. While the window is not listed both shifts count as 0, which is out of
    // range, so the wait goes on.
    EXPECT_TRUE(test::waitUntil([&] {
        after = test::listedWindow(QStringLiteral("Full Screen"), 5000);
        const double dx = after ? after->bounds.origin.x - before.origin.x : 0;
        const double dy = after ? after->bounds.origin.y - before.origin.y : 0;
        return std::abs(dx + 150) <= 25 && std::abs(dy - 100) <= 25;
    }, 5000)) << (after ? after->bounds.origin.x : -1) << "," << (after ? after->bounds.origin.y : -1) << " from " << before.origin.x << "," << before.origin.y;
}
TEST_F(EditorChromeX11, ThePaletteOpensBelowTheColourButtonAndAColourClosesIt)
{
    const QString buttonName = QStringLiteral("Annotation colour: blue");
    AXSnapshotter::Result result;
    ASSERT_TRUE(test::waitUntil([&] { return test::named(result = walkEditor(), buttonName) != nullptr; }, test::slowDeadlineMs));
    // Element frames are fractions of the window, so they are scaled by its size and offset by its
    // origin: 0.5 in a window 1000 wide at x 100 gives 600 on the screen.
    const Rect unit = test::named(result, buttonName)->frame;
    const Rect& bounds = editor->bounds;
    const QRectF button(bounds.origin.x + unit.origin.x * bounds.width(), bounds.origin.y + unit.origin.y * bounds.height(),
        unit.size.width * bounds.width(), unit.size.height * bounds.height());
    const QStringList before = test::visibleWindows(app->pid());
    test::xdotool({ QStringLiteral("mousemove"), QString::number(int(button.center().x())), QString::number(int(button.center().y())) });
    test::xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    QString popover;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QString& window : test::visibleWindows(app->pid()))
            if (!before.contains(window))
                popover = window;
        return !popover.isEmpty();
    }, test::slowDeadlineMs)) << "the palette";
    const QRect shown = test::windowGeometry(popover);
    EXPECT_GE(shown.top(), int(button.bottom()) - 1) << "below the button";
    EXPECT_NEAR(shown.center().x(), button.center().x(), 2);

    // The second of the seven dots: 12 points in, dots 30 points wide with 10 between them.
    const int arrowAndMargin = 6 + 8;
    // Across, the first dot spans 18 to 48 and the second 58 to 88, so its middle is at 73; down,
    // 14 + 12 + 15 gives 41.
    test::xdotool({ QStringLiteral("mousemove"), QString::number(shown.left() + 6 + 12 + 30 + 10 + 15),
        QString::number(shown.top() + arrowAndMargin + 12 + 15) });
    test::xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(test::waitUntil([&] { return !test::visibleWindows(app->pid()).contains(popover); }, test::slowDeadlineMs)) << "closed by the choice";
    // The button's name carries the current colour, so the new name shows that the choice took
    // effect, not just that the palette closed.
    EXPECT_TRUE(test::waitUntil([&] { return test::named(walkEditor(), QStringLiteral("Annotation colour: red")) != nullptr; }, test::slowDeadlineMs));
}

namespace {

// The bounds of the pixels near `colour`; null when there are none.
QRect pixelsNear(const QImage& picture, const QColor& colour)
{
    // Starts null, and uniting with a null rectangle gives the other one, so the first match sets
    // the bounds and no match leaves them null.
    QRect found;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The distance is the sum of the three channel differences: 20 + 10 + 20 makes 50 and
            // still counts as near, so slightly blended pixels are included.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
                found |= QRect(x, y, 1, 1);
        }
    return found;
}

}

TEST_F(EditorChromeX11, AnArrowDrawnAcrossTheCanvasIsCopiedAndUndone)
{
    AXSnapshotter::Result result;
    ASSERT_TRUE(test::waitUntil([&] { return test::named(result = walkEditor(), QStringLiteral("Arrow")) != nullptr; }, test::slowDeadlineMs));
    const Rect unit = test::named(result, QStringLiteral("Arrow"))->frame;
    const Rect& bounds = editor->bounds;
    const QPointF button(bounds.origin.x + unit.midX() * bounds.width(), bounds.origin.y + unit.midY() * bounds.height());
    test::xdotool({ QStringLiteral("mousemove"), QString::number(int(button.x())), QString::number(int(button.y())) });
    test::xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    QTest::qWait(300);

    // Where the canvas lies in the window (its client area, without the window manager's frame):
    // its column below the header, left of the inspector.
    const QStringList windows = test::visibleWindows(app->pid());
    // With a second window the first could be something other than the editor, and every position
    // below would be wrong.
    ASSERT_EQ(windows.size(), 1);
    const QRect client = test::windowGeometry(windows.front());
    // Computes the placement instead of reading it from the screen: 264 plus 1 go to the
    // inspector's side and 56 to the header, so a client area of 1265 by 856 leaves a view of 1000
    // by 800.
    CanvasPlacementInputs in;
    in.view = { client.width() - 264.0 - 1, client.height() - 56.0 };
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const Size shot { double(screen.width()), double(screen.height()) };
    in.layout = canvasLayout(FrameStyle {}, shot, shot);
    in.deviceShotSize = shot;
    const Rect canvas = CanvasPlacement::make(in).canvasRect;
    const Rect& content = CanvasPlacement::make(in).contentRect;
    const QPointF from(content.minX() + content.width() * 0.3, content.minY() + content.height() * 0.4);
    const QPointF to(content.minX() + content.width() * 0.7, content.minY() + content.height() * 0.6);
    // Canvas coordinates start below the header, so its 56 points are added on the way to the
    // screen.
    auto onScreen = [&](QPointF p) { return QPoint(int(client.x() + p.x()), int(client.y() + 56 + p.y())); };
    test::xdotool({ QStringLiteral("mousemove"), QString::number(onScreen(from).x()), QString::number(onScreen(from).y()) });
    test::xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    // Moves in eight parts so the application sees a drag, not a jump; the last step lands on the
    // end point.
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = onScreen(from + (to - from) * step / 8.0);
        test::xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
        QTest::qWait(30);
    }
    test::xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    QTest::qWait(300);

    const QColor blue = toQt(paletteColor(AnnotationColor::blue));
    // The arrow's blue spans the drag: the copied picture is the canvas at the capture's density.
    auto showsArrow = [&](const QImage& picture) {
        const QRect arrow = pixelsNear(picture, blue);
        // Pixels of the copied picture per point on the canvas. If the picture is twice as wide as
        // the canvas, a drag 400 across must show blue 800 wide, give or take 120.
        const double scale = picture.width() / canvas.width();
        return !arrow.isNull() && std::abs(arrow.width() - (to.x() - from.x()) * scale) < 0.15 * (to.x() - from.x()) * scale
            && std::abs(arrow.height() - (to.y() - from.y()) * scale) < 0.25 * (to.y() - from.y()) * scale;
    };
    // Copies, then pastes until the picture shows the arrow or not as expected (the copy is
    // written off the GUI thread).
    auto copied = [&](bool arrow) {
        test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+c") });
        QImage picture;
        (void)test::waitUntil([&] {
            picture = QImage::fromData(test::pasteFromClipboard("image/png"), "PNG");
            // The clipboard may still hold the previous copy, so a readable picture is not enough:
            // after the undo, the old one with the arrow could be read first.
            return !picture.isNull() && showsArrow(picture) == arrow;
        }, 5000);
        // After a timeout this is the last picture read, whether it fits or not, so callers must
        // check it again.
        return picture;
    };
    test::xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    QTest::qWait(200);
    const QImage withArrow = copied(true);
    ASSERT_FALSE(withArrow.isNull());
    const QStringList targets = test::clipboardTargets();
    EXPECT_TRUE(targets.contains(QStringLiteral("image/png"))) << targets.join(u' ').toStdString();
    EXPECT_TRUE(targets.contains(QStringLiteral("image/tiff"))) << targets.join(u' ').toStdString();
    // Clipboard managers take these two markers as a sign to pass a copy over; one the user asked
    // for must bear neither.
    EXPECT_FALSE(targets.contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_FALSE(targets.contains(QStringLiteral("org.nspasteboard.AutoGeneratedType")));
    EXPECT_TRUE(showsArrow(withArrow)) << "the arrow's blue along the drag";

    test::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+z") });
    QTest::qWait(300);
    const QImage undone = copied(false);
    ASSERT_FALSE(undone.isNull());
    // Stricter than the wait, which ends once the arrow's size no longer fits: here no sampled
    // pixel may be near the blue.
    EXPECT_TRUE(pixelsNear(undone, blue).isNull()) << "undone";
}
