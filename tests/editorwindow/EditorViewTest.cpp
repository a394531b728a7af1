/*
 * Checks the editor's view widgets by building them, driving them with model changes or mouse
 * clicks, and reading back geometry, text and pixels. The backdrop, percent and golden picture
 * tests work without a shown window. The others open a window through the fixture, then change the
 * model and expect the view to follow, some of it at once and some only after the event loop has
 * run. Immediate changes are therefore asserted directly, while layout and animation are waited
 * for.
 */
#include "editorwindow/EditorView.h"

#include "capture/CaptureService.h"
#include "controls/IconButton.h"
#include "editor/EditorModel.h"
#include "editorwindow/CanvasBackdrop.h"
#include "editorwindow/CanvasStack.h"
#include "editorwindow/EditorAppearance.h"
#include "editorwindow/EditorHeader.h"
#include "editorwindow/EditorWindowController.h"
#include "editorwindow/ExportOverlay.h"
#include "editorwindow/GlassCapsule.h"
#include "editorwindow/NoteBanner.h"
#include "editorwindow/NoticeToast.h"
#include "editorwindow/ScreenshotCanvas.h"
#include "editorwindow/ZoomHint.h"
#include "support/EventCounter.h"
#include "support/GoldenImage.h"
#include "support/SmallCapture.h"
#include "support/WidgetPicture.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

// A test must call open() before it uses the accessors, because the controller is empty until then
// and they dereference it.
class EditorViewTest : public testing::Test {
protected:
    // A failed ASSERT in here returns from this helper only, not from the test that called it.
    void open(Capture capture = test::smallCapture())
    {
        // Calling this a second time replaces the window: the new controller is built first, and
        // the assignment then destroys the old one. Pointers taken from the earlier view are
        // dangling after that.
        controller = fixture.makeController(std::move(capture));
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }
    EditorModel& model() { return controller->model(); }
    EditorView& view() { return *controller->view(); }
    QWindow* window() { return controller->window()->windowHandle(); }
    QPoint inWindow(QWidget* widget, QPoint at) { return widget->mapTo(controller->window(), at); }

    // Declared before the controller so that it is destroyed after it: members are torn down in
    // reverse order, and the controller was made by this fixture.
    test::WindowFixture fixture;
    std::unique_ptr<EditorWindowController> controller;
};

}

TEST(CanvasBackdrop, DotsEvery18PointsFrom9)
{
    // The order counts, since vectors compare element by element: rows from top to bottom, and
    // left to right within a row. At 100 × 40 the next column would be 99 + 18 = 117 and the next
    // row 27 + 18 = 45, both outside.
    std::vector<QPointF> expected;
    for (const double y : { 9, 27 })
        for (const double x : { 9, 27, 45, 63, 81, 99 })
            expected.emplace_back(x, y);
    EXPECT_EQ(CanvasBackdrop::dotCentres(QSizeF(100, 40)), expected);
    // A centre lying exactly on the far edge is left out, so a width or height of 9 gives no dots
    // however long the other side is. Half a point more, 9.5 each way, lets in the single dot at
    // (9, 9).
    EXPECT_TRUE(CanvasBackdrop::dotCentres(QSizeF(9, 400)).empty());
    EXPECT_TRUE(CanvasBackdrop::dotCentres(QSizeF(400, 9)).empty());
    EXPECT_EQ(CanvasBackdrop::dotCentres(QSizeF(9.5, 9.5)).size(), 1u);

    for (const double ratio : { 1.0, 2.0 }) {
        CanvasBackdrop backdrop;
        backdrop.resize(100, 40);
        const QImage image = test::widgetPicture(backdrop, ratio);
        // Takes points and reads device pixels. At ratio 2 the point 8.5 becomes pixel 17, and at
        // ratio 1 it is cut down to pixel 8.
        auto at = [&](double x, double y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
        EXPECT_EQ(at(0, 0), CanvasBackdrop::fillColor()) << ratio;
        // (18, 18) lies midway between the centres at 9 and 27, where only the fill may show.
        EXPECT_EQ(at(18, 18), CanvasBackdrop::fillColor()) << ratio;
        for (const QPointF centre : expected) {
            // Half a point up and left picks the pixel that ends at the centre: pixel 8 at ratio
            // 1, pixel 17 at ratio 2. Reading at the centre itself would give the pixel after it.
            const QColor dot = at(centre.x() - 0.5, centre.y() - 0.5);
            EXPECT_LT(dot.red(), 233) << centre.x() << "," << centre.y() << " at " << ratio;
        }
    }
    // A dot centred on the far edge is not drawn, not even its inner half.
    CanvasBackdrop edge;
    // The height of 45 puts the row after 27 exactly on the bottom edge. The pixel read is in the
    // last row, 2 × 45 - 1 = 89, just inside where the dot at x = 99 would be.
    edge.resize(100, 45);
    EXPECT_EQ(test::widgetPicture(edge, 2).pixelColor(2 * 99 - 1, 2 * 45 - 1), CanvasBackdrop::fillColor());
}

TEST(ZoomHint, PercentRoundsHalvesAwayFromZero)
{
    // A set zoom wins over the fit scale, and the fit scale is used only when there is no zoom.
    // 45.6 rounds up to 46.
    EXPECT_EQ(ZoomHint::percentText(std::nullopt, 0.456), QStringLiteral("46%"));
    EXPECT_EQ(ZoomHint::percentText(2.0, 0.456), QStringLiteral("200%"));
    // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, where rounding halves to
    // even would give 12.
    EXPECT_EQ(ZoomHint::percentText(std::nullopt, 0.125), QStringLiteral("13%"));
    EXPECT_EQ(ZoomHint::percentText(0.25, 1), QStringLiteral("25%"));
}

TEST_F(EditorViewTest, TheReadoutFollowsTheModelAndClicksPassThroughIt)
{
    open();
    ZoomHint* hint = view().canvasStack()->zoomHint();
    // The canvas reports the scale that fits it into the window.
    EXPECT_EQ(model().fitScale(), view().canvas()->placement().fitScale);
    EXPECT_EQ(hint->percent(), ZoomHint::percentText(std::nullopt, model().fitScale()));
    // Replaces the scale the canvas reported. No zoom is set yet, so the readout must follow the
    // fit scale; once the zoom is 2.0 the fit scale no longer shows.
    model().setFitScale(0.456);
    EXPECT_EQ(hint->percent(), QStringLiteral("46%"));
    model().setZoom(2.0);
    EXPECT_EQ(hint->percent(), QStringLiteral("200%"));

    CanvasStack& stack = *view().canvasStack();
    // The widget is larger than the capsule by the room for its shadow, so the margins come off
    // before the distance to the edge is measured.
    const QRect capsule = hint->geometry().marginsRemoved(GlassCapsule::shadowMargins());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a stack 100
    // high, a capsule whose last row is 89 leaves 10 free.
    EXPECT_EQ(stack.height() - capsule.bottom() - 1, CanvasStack::edgeMargin);
    EXPECT_NEAR(capsule.center().x(), stack.width() / 2, 1);

    test::EventCounter canvasPresses(*stack.canvas(), QEvent::MouseButtonPress);
    // The click goes to the native window rather than to a widget, so Qt's own hit testing picks
    // the receiver. Sent to the canvas directly, it would prove nothing about the hint lying on
    // top.
    QTest::mouseClick(window(), Qt::LeftButton, {}, inWindow(&stack, hint->geometry().center()));
    EXPECT_EQ(canvasPresses.count, 1);
}

TEST_F(EditorViewTest, ANoticeSlidesInAndADismissedOneDoesNotShortenTheNext)
{
    open();
    CanvasStack& stack = *view().canvasStack();
    EXPECT_EQ(stack.toast(), nullptr);
    // The markup in the file name must appear as typed. A QLabel left on its default text format
    // would detect the tags and render them.
    model().showNotice(QStringLiteral("Couldn't read “<b>holiday</b>.png”"));
    NoticeToast* toast = stack.toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("Couldn't read “<b>holiday</b>.png”"));
    EXPECT_EQ(toast->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    // This has to be read before the event loop runs, as the slide moves the toast from here on.
    EXPECT_LT(toast->geometry().bottom(), 0) << "it starts above the top edge";
    // The widget's own top includes the margin around the card, so the card's top edge is y plus
    // that margin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->y() + NoticeToast::cardMargins().top() == CanvasStack::edgeMargin; }));
    EXPECT_LE(toast->width() - NoticeToast::cardMargins().left() - NoticeToast::cardMargins().right(), NoticeToast::maximumCardWidth);

    QTest::mouseClick(window(), Qt::LeftButton, {}, inWindow(toast->dismissButton(), toast->dismissButton()->rect().center()));
    EXPECT_EQ(model().notice(), std::nullopt);
    EXPECT_EQ(stack.toast(), nullptr);

    // The clock is moved by hand. A timeout left over from the dismissed notice, 6 seconds after
    // it appeared, would fall 3 seconds into the next one. The later notice must still be there
    // after 5.9 seconds and gone at 6.
    fixture.clock().advance(std::chrono::seconds(3));
    model().showNotice(QStringLiteral("Later"));
    fixture.clock().advance(std::chrono::milliseconds(5900));
    ASSERT_NE(stack.toast(), nullptr);
    EXPECT_EQ(stack.toast()->text(), QStringLiteral("Later"));
    fixture.clock().advance(std::chrono::milliseconds(100));
    EXPECT_EQ(model().notice(), std::nullopt);
    EXPECT_EQ(stack.toast(), nullptr);
}

TEST_F(EditorViewTest, TheInspectorTakes264PointsAndADivider)
{
    open();
    ASSERT_TRUE(model().showsInspector());
    // A QPointer turns null when its widget is destroyed, which lets the end of the test tell a
    // deleted inspector from a hidden one.
    const QPointer<QWidget> inspector = view().inspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->width(), 264);
    const int width = view().width();
    EXPECT_EQ(view().canvasColumn()->width(), width - 264 - 1);
    EXPECT_EQ(view().header()->height(), 56);
    EXPECT_EQ(view().canvasColumn()->mapTo(&view(), QPoint()).y(), 56);

    model().setShowsInspector(false);
    // The column reaches its new width only as events are processed. The plain comparison after
    // the wait repeats the condition so that a failure prints both widths.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().canvasColumn()->width() == width; }));
    EXPECT_EQ(view().inspector(), nullptr);
    EXPECT_EQ(view().canvasColumn()->width(), width);
    model().setShowsInspector(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().canvasColumn()->width() == width - 265; }));
    EXPECT_EQ(view().canvasColumn()->width(), width - 265);
    EXPECT_EQ(inspector, nullptr) << "the old one is gone";
    EXPECT_NE(view().inspector(), nullptr) << "made afresh";
}

TEST_F(EditorViewTest, TheDimmedLayerClosesTheSheetAndTheHeaderStaysUsable)
{
    open();
    model().setShowsExport(true);
    ExportOverlay* overlay = view().exportOverlay();
    ASSERT_NE(overlay, nullptr);
    // The overlay starts below the 56 points of the header and fills the rest of the view, which
    // is why the header can still be clicked.
    EXPECT_EQ(overlay->geometry(), QRect(0, 56, view().width(), view().height() - 56));
    EXPECT_EQ(overlay->sheet()->y(), 0);
    EXPECT_NEAR(overlay->sheet()->geometry().center().x(), view().width() / 2, 1);

    test::EventCounter headerPresses(*view().header(), QEvent::MouseButtonPress);
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(4, 20));
    EXPECT_EQ(headerPresses.count, 1);
    QTest::mouseClick(window(), Qt::LeftButton, {}, inWindow(overlay->sheet(), QPoint(10, 10)));
    EXPECT_TRUE(model().showsExport()) << "the sheet keeps its clicks";

    // A point near the lower left corner, outside the sheet and on the dimmed layer.
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(20, view().height() - 20));
    EXPECT_FALSE(model().showsExport());
    // The view forgets the overlay at once, but the widget stays among its children until it has
    // faded out, so its end is looked for with findChild.
    EXPECT_EQ(view().exportOverlay(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view().findChild<ExportOverlay*>() == nullptr; }, 2000)) << "faded out and gone";
}

TEST_F(EditorViewTest, TheNoteBannerOffersSettingsOnlyWhileUntrusted)
{
    open();
    EXPECT_EQ(view().noteBanner(), nullptr);

    int opened = 0;
    // The second argument tells whether the permission is granted. With false the banner has a
    // button that runs the callback; with true there is no button at all.
    NoteBanner untrusted(QStringLiteral("Turn on accessibility to highlight <i>elements</i>."), false, [&] { ++opened; });
    ASSERT_NE(untrusted.settingsButton(), nullptr);
    EXPECT_EQ(untrusted.settingsButton()->text(), QStringLiteral("Open Settings"));
    untrusted.settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(untrusted.findChild<QLabel*>()->textFormat(), Qt::PlainText);
    NoteBanner trusted(QStringLiteral("No elements were found."), true, [] { });
    EXPECT_EQ(trusted.settingsButton(), nullptr);

    Capture noted = test::smallCapture();
    noted.elementsNote = QStringLiteral("No elements were found.");
    open(noted);
    ASSERT_NE(view().noteBanner(), nullptr);
    EXPECT_EQ(view().noteBanner()->y(), 0);
    // The banner pushes the canvas down by its own height and does not cover it.
    EXPECT_EQ(view().canvasStack()->y(), view().noteBanner()->height());
}

// A hot-key capture opens its editor on the picture; the walk's note arrives later and the banner
// follows it: shown, changed and dropped with the note, always above the canvas.
TEST_F(EditorViewTest, TheBannerFollowsTheNoteTheWalkReportsAfterThePicture)
{
    open();
    ASSERT_EQ(view().noteBanner(), nullptr);
    struct Case {
        const char* what;
        std::optional<QString> note;
    };
    const QString untrusted = *CaptureService::elementsNote({}, QStringLiteral("Calculator"), false);
    const QString treeless = *CaptureService::elementsNote({}, QStringLiteral("Calculator"), true);
    // The order is part of the test: each step starts from the state the one before left, so the
    // banner is shown, changed, dropped and shown again. The last case must leave the
    // accessibility note up, since the check after the loop reads it.
    for (const auto& [what, note] : std::initializer_list<Case> {
             { "accessibility off", untrusted },
             { "an application without a tree", treeless },
             { "a walk that found elements", std::nullopt },
             { "accessibility off again", untrusted } }) {
        SCOPED_TRACE(what);
        // Starts from the capture the model already holds, so only the note differs.
        Capture whole = model().capture();
        whole.elementsNote = note;
        model().completeCapture(whole);
        if (!note) {
            EXPECT_EQ(view().noteBanner(), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return view().canvasStack()->y() == 0; })) << "the canvas takes its place";
            continue;
        }
        // The banner is made again when the permission's answer differs from the last known one.
        ASSERT_NE(view().noteBanner(), nullptr);
        EXPECT_EQ(view().noteBanner()->findChild<QLabel*>()->text(), *note);
        // The banner is fetched again on each poll, so the wait doesn't hold a pointer to one that
        // has been replaced meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const NoteBanner* banner = view().noteBanner();
            return banner->isVisible() && view().canvasStack()->y() == banner->height();
        }));
        EXPECT_EQ(view().noteBanner()->y(), 0);
        EXPECT_EQ(view().noteBanner()->findChild<QLabel*>()->text(), *note);
    }
    EXPECT_TRUE(view().noteBanner()->findChild<QLabel*>()->text().startsWith(QStringLiteral("Turn on Accessibility for Pixoranda")));
    EXPECT_TRUE(treeless.startsWith(QStringLiteral("Calculator doesn't share its interface with Accessibility")));
}

// The pointer came to rest over the picture before the walk reported: its element lights up when
// the findings arrive, without another move.
TEST_F(EditorViewTest, TheWalksFindingsHighlightTheElementUnderAPointerAtRest)
{
    open();
    model().setTool(AnnotationKind::box);
    ScreenshotCanvas* canvas = view().canvas();
    const Point centre = canvas->placement().imageRect.center();
    QTest::mouseMove(window(), inWindow(canvas, QPoint(int(centre.x), int(centre.y))));
    // The pointer's position must have reached the model before the findings come in, because it
    // is what they are matched against.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().hoverShotPoint().has_value(); }));
    EXPECT_EQ(model().hovered(), std::nullopt);

    Capture whole = model().capture();
    // The frame runs from 0.25 to 0.75 both ways and so contains the centre, 0.5, where the
    // pointer rests.
    const UIElementSnapshot button { .id = 0, .role = QStringLiteral("AXButton"), .frame = Rect(0.25, 0.25, 0.5, 0.5) };
    whole.elements = { button };
    model().completeCapture(whole);
    EXPECT_EQ(model().hovered(), button);
}

TEST_F(EditorViewTest, TheCanvasIsNamedForAccessibility)
{
    open();
    EXPECT_EQ(view().canvasStack()->accessibleName(), QStringLiteral("Screenshot canvas"));
    // At least 1000 × 600, unless the screen has less room for it in its frame.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size().shrunkBy(window()->frameMargins());
    // boundedTo takes the smaller value for width and height separately: room of 1280 × 560 would
    // give 1000 × 560.
    EXPECT_EQ(controller->window()->minimumSize(), QSize(1000, 600).boundedTo(room));
}

TEST(EditorChromeGolden, ToastHintBannerAndCapsule)
{
    test::WindowFixture fixture;
    auto controller = fixture.makeController(test::smallCapture());
    // Fixes the hint's text at 46%, so the picture doesn't depend on a window's size.
    controller->model().setFitScale(0.456);
    for (const double ratio : { 1.0, 2.0 }) {
        const QString suffix = QStringLiteral("@%1x.png").arg(int(ratio));

        NoticeToast toast(QStringLiteral("The picture could not be placed: it is larger than 1 GiB when decoded."), [] { });
        toast.resize(toast.sizeForCardWidth(460));
        test::compareWithGolden(test::widgetPicture(toast, ratio), QStringLiteral("editor-notice-toast") + suffix);

        ZoomHint hint(controller->model());
        hint.adjustSize();
        test::compareWithGolden(test::widgetPicture(hint, ratio), QStringLiteral("editor-zoom-hint") + suffix);

        NoteBanner banner(QStringLiteral("Element highlights need the accessibility permission."), false, [] { });
        banner.resize(640, banner.sizeHint().height());
        test::compareWithGolden(test::widgetPicture(banner, ratio), QStringLiteral("editor-note-banner") + suffix);

        // At ratio 2 this is 320 × 120 pixels. Setting the device pixel ratio lets the same
        // capsule rectangle, in points, be painted at both sizes.
        QImage capsule(QSize(160, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
        capsule.setDevicePixelRatio(ratio);
        capsule.fill(CanvasBackdrop::fillColor());
        {
            // The inner scope ends the painter before the image is changed and compared.
            QPainter painter(&capsule);
            GlassCapsule::paint(painter, QRectF(16, 12, 128, 32));
        }
        // From here the image counts as plain pixels instead of points at a scale.
        capsule.setDevicePixelRatio(1);
        test::compareWithGolden(capsule, QStringLiteral("editor-glass-capsule") + suffix);
    }
}

}
