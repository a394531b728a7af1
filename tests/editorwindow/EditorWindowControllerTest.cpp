/*
 * Drives an open editor window with key, wheel, pinch, focus and close events, and checks what
 * reaches the model, the clipboard and the settings file. Input is sent to the native window, so
 * it passes through Qt's dispatch and the controller's routing before any widget or action sees
 * it. Closing or losing focus finalizes the edit: an open draft is settled and a picture is
 * written to the clipboard later, on the event loop. Those tests therefore note the number of
 * writes first and wait for it to grow. The fixture supplies the clock, clipboard, dialogs and
 * preferences they read back.
 */
#include "editorwindow/EditorWindowController.h"

#include "editor/EditorModel.h"
#include "editorwindow/CanvasStack.h"
#include "editorwindow/EditorEventMonitor.h"
#include "editorwindow/EditorHeader.h"
#include "editorwindow/EditorView.h"
#include "controls/ValueSlider.h"
#include "inspector/InspectorView.h"
#include "inspector/PopOutBlock.h"
#include "inspector/SelectionSection.h"
#include "inspector/ShadowSection.h"
#include "inspector/TextInspector.h"
#include "platform/Preferences.h"
#include "support/ClipboardPictureGate.h"
#include "support/EventCounter.h"
#include "support/FileEvents.h"
#include "support/SmallCapture.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QPointingDevice>
#include <cmath>
#include <QWindow>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

Annotation redBox() { return Annotation::make(AnnotationKind::box, Rect(0.2, 0.2, 0.3, 0.3), AnnotationColor::red); }

TextDraft draft(const QString& text) { return TextDraft { .point = { 0.3, 0.3 }, .text = text }; }

// Shows the window and waits until it is really active, because leaving a window only means
// something once it had the focus. A failed ASSERT returns from this helper only, and the calling
// test goes on.
void activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
}

// SetUp opens a window on the small capture before the test body runs. A test that needs another
// capture assigns a new controller, which destroys the first one.
class EditorWindowControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        controller = fixture.makeController(test::smallCapture());
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }

    EditorModel& model() { return controller->model(); }
    QWindow* window() { return controller->window()->windowHandle(); }
    // Sends a press and a release to the native window, not to a widget, so shortcuts, the routing
    // and the focused widget compete for the key as they do in real use.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window(), Qt::Key(key), modifiers);
    }

    // Must stay above the controller: members are destroyed in reverse order, so the controller
    // goes while the services of the fixture still exist.
    test::WindowFixture fixture;
    std::unique_ptr<EditorWindowController> controller;
};

}

TEST_F(EditorWindowControllerTest, TheRoutingTakesItsKeysBeforeTheWindowsActions)
{
    // An action on the same window with the same shortcut as undo. If the routing let Ctrl+Z
    // through, this action would fire and the undo would not happen.
    auto* rival = new QAction(controller->window());
    rival->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    controller->window()->addAction(rival);
    int rivalFired = 0;
    QObject::connect(rival, &QAction::triggered, [&] { ++rivalFired; });

    model().commitAnnotations({ redBox() });
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(model().annotations().empty());
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model().annotations().size(), 1u);
    EXPECT_EQ(rivalFired, 0);

    press(Qt::Key_R);
    EXPECT_EQ(model().tool(), AnnotationKind::box);
    press(Qt::Key_V);
    EXPECT_EQ(model().tool(), std::nullopt);
    press(Qt::Key_W); // the capture has no window frame
    EXPECT_EQ(fixture.dialogs().beeps, 1);
    press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(model().showsInspector());
    EXPECT_EQ(fixture.preferences().boolValue(QStringLiteral("showsInspector")), false) << "remembered";
    press(Qt::Key_2);
    EXPECT_EQ(model().color(), AnnotationColor::red);
    // Digits from the keypad carry an extra modifier, which must not keep them from picking a
    // colour.
    press(Qt::Key_7, Qt::KeypadModifier);
    EXPECT_EQ(model().color(), AnnotationColor::black);
}

TEST_F(EditorWindowControllerTest, CopyCutPasteDuplicateAndDeleteActOnTheSelectedMarks)
{
    const Annotation box = redBox();
    model().commitAnnotations({ box });
    model().setSelectedID(box.id);
    // This counter rises when the picture is copied. Copying marks must leave it alone, which is
    // how the two meanings of Ctrl+C are told apart here.
    const int copies = model().copyGeneration();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(model().copyGeneration(), copies) << "the marks, not the picture";
    // The model keeps the clipboard's change count from its own copy. As long as the two are
    // equal, nothing else has been put on the clipboard since.
    EXPECT_EQ(model().copiedMarksChangeCount(), fixture.pasteboard().changeCount());
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(model().annotations().size(), 2u);
    press(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(model().annotations().size(), 3u);
    // The duplicate is added last and becomes the selection, so the Delete that follows removes it
    // and leaves the original and the pasted mark.
    EXPECT_EQ(model().selectedID(), model().annotations().back().id);
    press(Qt::Key_Delete);
    EXPECT_EQ(model().annotations().size(), 2u);
    // Selects the original again, so that the cut takes it and the mark left over is the pasted
    // one, which has an id of its own.
    model().setSelectedID(box.id);
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(model().annotations().size(), 1u);
    EXPECT_NE(model().annotations().front().id, box.id);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(model().copyGeneration(), copies + 1) << "nothing selected: the picture";
}

TEST_F(EditorWindowControllerTest, HeldCtrlCCopiesOnceForItsPress)
{
    const int copies = model().copyGeneration();
    // As the keyboard delivers a held key: one press, then repeats.
    for (const bool repeat : { false, true, true, true }) {
        // Built by hand because QTest::keyClick adds a release after its press and can't mark an
        // event as a repeat.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), repeat);
        QApplication::sendEvent(window(), &press);
    }
    EXPECT_EQ(model().copyGeneration(), copies + 1) << "the repeats copy nothing";
}

TEST_F(EditorWindowControllerTest, ADigitPicksAPaletteColourForTheSelectedMark)
{
    const Annotation box = redBox();
    model().commitAnnotations({ box });
    model().setSelectedID(box.id);
    press(Qt::Key_5); // the fifth of the quick palette: green
    EXPECT_EQ(model().color(), AnnotationColor::green);
    EXPECT_EQ(model().annotations().front().color, AnnotationColor::green);
    // One entry for adding the mark and one for its new colour, so the change of colour can be
    // undone by itself.
    EXPECT_EQ(model().undoStack().size(), 2u);
}

TEST_F(EditorWindowControllerTest, CtrlWAndCtrlMStayWindowActions)
{
    int closes = 0;
    // Replaces the close callback with a counter. The key must reach the window's own close
    // action, which then reports through this callback.
    controller->onClose = [&](EditorWindowController*) { ++closes; };
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(EditorWindowControllerTest, EscapeDeselectsThenDropsTheToolThenCloses)
{
    model().commitAnnotations({ redBox() });
    model().setTool(AnnotationKind::box);
    model().setSelectedID(model().annotations().front().id);
    int closes = 0;
    controller->onClose = [&](EditorWindowController*) { ++closes; };
    // Each press undoes one layer only: the selection goes first with the tool still set, then the
    // tool, and only a press with neither left closes the window.
    press(Qt::Key_Escape);
    EXPECT_EQ(model().selectedID(), std::nullopt);
    EXPECT_EQ(model().tool(), AnnotationKind::box);
    press(Qt::Key_Escape);
    EXPECT_EQ(model().tool(), std::nullopt);
    EXPECT_EQ(closes, 0);
    press(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(EditorWindowControllerTest, AnExportSheetOrADraftTakesEscapeFirst)
{
    model().setTool(AnnotationKind::text);
    model().setShowsExport(true);
    // Gives the undo something to remove. Without a mark, the check that Ctrl+Z does nothing would
    // pass for the wrong reason.
    model().commitAnnotations({ redBox() });
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model().annotations().size(), 1u) << "no undo behind the sheet";
    press(Qt::Key_Escape);
    EXPECT_FALSE(model().showsExport());
    EXPECT_EQ(model().tool(), AnnotationKind::text) << "the sheet's Escape does nothing else";

    model().setTextDraft(draft(QStringLiteral("Hello")));
    // Shift+Return adds a line break and keeps the draft open.
    press(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(model().textDraft());
    EXPECT_EQ(model().textDraft()->text, QStringLiteral("Hello\n"));
    // Escape finishes a draft and does not throw it away: the text becomes a mark, without the
    // trailing line break, next to the box that was already there.
    press(Qt::Key_Escape);
    EXPECT_EQ(model().textDraft(), std::nullopt);
    ASSERT_EQ(model().annotations().size(), 2u);
    EXPECT_EQ(model().annotations().back().text, QStringLiteral("Hello"));
    EXPECT_EQ(model().selectedID(), model().annotations().back().id) << "the finished text is selected";
}

TEST_F(EditorWindowControllerTest, AnEditedFieldKeepsItsKeys)
{
    // The field sits inside the editor's own window, so only the fact that it is being edited can
    // keep the routing from taking these keys.
    auto* field = new QLineEdit(controller->view()->header());
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    press(Qt::Key_R);
    press(Qt::Key_3);
    press(Qt::Key_Backspace);
    // R and 3 make "r3" and Backspace leaves "r". All three keys went to the field, so none of
    // them picked a tool or a colour or deleted a mark.
    EXPECT_EQ(field->text(), QStringLiteral("r"));
    EXPECT_EQ(model().tool(), std::nullopt);
    field->setReadOnly(true);
    press(Qt::Key_R);
    EXPECT_EQ(model().tool(), AnnotationKind::box) << "a read-only field is no field being edited";
}

TEST_F(EditorWindowControllerTest, KeysOfOtherWindowsAndPopupsPass)
{
    // A separate top-level window. Its R must be typed into its field, and its Escape must neither
    // change the editor's tool nor close the editor.
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    new QVBoxLayout(&other);
    other.layout()->addWidget(otherField);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    otherField->setFocus();
    QTest::keyClick(other.windowHandle(), Qt::Key_R);
    QTest::keyClick(other.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(otherField->text(), QStringLiteral("r"));
    EXPECT_EQ(model().tool(), std::nullopt);
    EXPECT_TRUE(controller->window()->isVisible());

    // The popup belongs to the editor's window but has a native window of its own. Being a child
    // is not enough for the routing to take its keys.
    auto* popup = new QWidget(controller->window(), Qt::Popup);
    popup->resize(100, 60);
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    test::EventCounter popupKeys(*popup, QEvent::KeyPress);
    QTest::keyClick(popup->windowHandle(), Qt::Key_R);
    EXPECT_EQ(popupKeys.count, 1);
    EXPECT_EQ(model().tool(), std::nullopt);
    popup->close();
}

TEST_F(EditorWindowControllerTest, ScrollsOverTheCanvasOnly)
{
    QWidget* header = controller->view()->header();
    QWidget* canvas = controller->view()->canvasStack();
    test::EventCounter headerWheels(*header, QEvent::Wheel);
    test::EventCounter canvasWheels(*canvas, QEvent::Wheel);
    auto wheel = [&](QPointF at, Qt::KeyboardModifiers modifiers) {
        // The angle delta of 120 is one notch of an ordinary wheel. The pixel delta is left empty,
        // as with a mouse that reports only notches.
        QWheelEvent event(at, controller->window()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &event);
    };
    // The header is 56 points high, so y = 20 falls on it, while (300, 300) lies over the canvas.
    wheel(QPointF(4, 20), Qt::NoModifier);
    wheel(QPointF(4, 20), Qt::ControlModifier);
    EXPECT_EQ(headerWheels.count, 2);
    wheel(QPointF(300, 300), Qt::NoModifier);
    wheel(QPointF(300, 300), Qt::ControlModifier);
    EXPECT_EQ(canvasWheels.count, 0) << "consumed before the canvas";
}

TEST_F(EditorWindowControllerTest, KeysWheelsAndPinchesZoomAndPan)
{
    // A fitted scale of exactly 1 gives the zoom steps below round starting values.
    model().setFitScale(1.0);
    press(Qt::Key_0, Qt::ControlModifier);
    std::vector<double> zooms;
    for (int i = 0; i < 4; ++i) {
        // Alternates the two keys that can mean zooming in, so both are covered. Each press
        // multiplies by 1.25: 1, 1.25, 1.5625 and so on. These values are exact in binary, which
        // is why they can be compared for equality.
        press(i % 2 ? Qt::Key_Plus : Qt::Key_Equal, Qt::ControlModifier);
        zooms.push_back(model().zoom().value_or(0));
    }
    EXPECT_EQ(zooms, (std::vector { 1.25, 1.5625, 1.953125, 2.44140625 }));
    press(Qt::Key_Minus, Qt::ControlModifier);
    // Zooming out multiplies by 0.8, the inverse of 1.25, so one step back gives about 1.953125.
    EXPECT_DOUBLE_EQ(*model().zoom(), 2.44140625 * 0.8);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(model().zoom(), std::nullopt);

    const QPointF overCanvas(300, 300);
    auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(overCanvas, controller->window()->mapToGlobal(overCanvas), QPoint(), angle, Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &event);
    };
    wheel(QPoint(0, 120), Qt::NoModifier);
    EXPECT_EQ(model().pan(), Size {}) << "a fitted view does not pan";
    wheel(QPoint(0, 120), Qt::ControlModifier);
    ASSERT_TRUE(model().zoom());
    // One notch of 120 multiplies the zoom by e to the power 0.1, about 1.105, starting here from
    // the fitted scale of 1.
    EXPECT_NEAR(*model().zoom(), std::exp(0.1), 1e-9);
    wheel(QPoint(-120, 240), Qt::NoModifier);
    // Panning moves a third of the wheel's angle: -120 gives -40 and 240 gives 80.
    EXPECT_EQ(model().pan(), (Size { -40, 80 }));

    auto pinch = [&](double value) {
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, overCanvas, overCanvas,
            controller->window()->mapToGlobal(overCanvas), value, QPointF());
        QCoreApplication::sendEvent(window(), &event);
    };
    model().setZoom(2.0);
    // A pinch multiplies by 1 plus its value, but by no less than one half. Here 1 - 0.9 would
    // give 0.1 and a zoom of 0.2; the limit makes it 1.0. The next pinch, 1 + 0.5, then gives 1.5.
    pinch(-0.9);
    EXPECT_DOUBLE_EQ(*model().zoom(), 1.0) << "one pinch step at most halves";
    pinch(0.5);
    EXPECT_DOUBLE_EQ(*model().zoom(), 1.5);

    // With the export sheet open, all three ways to zoom must be ignored, so the value stays where
    // the last pinch left it.
    model().setShowsExport(true);
    pinch(0.5);
    wheel(QPoint(0, 120), Qt::ControlModifier);
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(*model().zoom(), 1.5) << "nothing behind the export sheet";
}

TEST_F(EditorWindowControllerTest, AMarkChangingKeyDuringADragIsKept)
{
    const Annotation first = redBox();
    const Annotation second = Annotation::make(AnnotationKind::box, Rect(0.6, 0.6, 0.2, 0.2), AnnotationColor::blue);
    model().commitAnnotations({ first });
    // Two separate commits make two undo entries, which the counts at the end rely on.
    model().commitAnnotations({ first, second });
    model().setSelectedID(second.id);
    // The point (0.7, 0.7) is the middle of the second box, which runs from 0.6 to 0.8, and that
    // box is the selected one.
    ASSERT_TRUE(model().beginDrag(MarkSpace::shot, Point { 0.7, 0.7 }));
    model().continueDrag(Size { 0.05, 0.05 });
    // Ctrl+Z in the middle of the drag: the drag so far becomes a step of its own, which the key
    // undoes; the pointer's later steps and its release change nothing and record nothing.
    press(Qt::Key_Z, Qt::ControlModifier);
    model().continueDrag(Size { 0.1, 0.1 });
    model().endDrag();
    const std::vector<Annotation> beforeTheDrag { first, second };
    EXPECT_EQ(model().annotations(), beforeTheDrag) << "the undo is kept";
    EXPECT_EQ(model().undoStack().size(), 2u) << "no stale entry from the release";
    model().redo();
    ASSERT_EQ(model().annotations().size(), 2u);
    // The redone step holds the move up to the key press, 0.6 + 0.05 = 0.65. The later offset of
    // 0.1 came after the drag had been ended and left no trace.
    EXPECT_NEAR(model().annotations()[1].frame.origin.x, 0.65, 1e-9) << "the drag as far as it went";
    // The first undo takes back the redone drag, the second the adding of the second box.
    model().undo();
    model().undo();
    EXPECT_EQ(model().annotations(), std::vector<Annotation> { first });
}

TEST_F(EditorWindowControllerTest, ClosingFinalizesThenRemovesTheMonitorThenReports)
{
    activate(*controller->window());
    model().commitAnnotations({ redBox() });
    model().setTextDraft(draft(QStringLiteral("Typed")));
    ASSERT_NE(controller->keyMonitor(), nullptr);
    const size_t writesBefore = fixture.pasteboard().writes().size();
    bool reported = false;
    // The checks run inside the callback because its moment is what matters: by the time the
    // window reports its closing, the draft must be settled, the picture finalized and the monitor
    // gone.
    controller->onClose = [&](EditorWindowController* closed) {
        reported = true;
        EXPECT_EQ(closed, controller.get());
        EXPECT_EQ(closed->keyMonitor(), nullptr) << "the monitor goes before the report";
        EXPECT_EQ(closed->model().textDraft(), std::nullopt);
        EXPECT_FALSE(closed->model().editedSinceFinal()) << "finalized before the report";
    };
    controller->window()->close();
    // A second close must not finalize again. The count of writes at the end would show it.
    controller->window()->close();
    EXPECT_TRUE(reported);
    ASSERT_EQ(model().annotations().size(), 2u);
    EXPECT_EQ(model().annotations().back().text, QStringLiteral("Typed"));
    // Unlike with Escape, text finished by closing is not selected.
    EXPECT_EQ(model().selectedID(), std::nullopt);
    // The controller is destroyed while the final write is still to come, so that write must not
    // depend on the controller being alive.
    controller.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pasteboard().writes().size() > writesBefore; }));
    // Leaves time for a second write to turn up before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(fixture.pasteboard().writes().size(), writesBefore + 1) << "one final write";
}

// Ctrl+C and Ctrl+Z pressed together: the copy's picture, made before the undo, is not what the
// clipboard gives, neither once it is made nor after Ctrl+W.
TEST_F(EditorWindowControllerTest, AnUndoBeforeTheCopyLandsIsWhatTheClipboardGivesAfterClosing)
{
    // Both sides of the comparison need the same pixel format, since QImage treats images of
    // different formats as unequal. With nothing to paste it returns a null image, which then
    // fails the comparison.
    const auto pasted = [&] {
        const std::optional<QByteArray> png = fixture.pasteboard().paste(QStringLiteral("image/png"));
        return png ? QImage::fromData(*png, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    };
    model().commitAnnotations({ redBox() });
    // Holds back the making of the copy's picture, so the undo is sure to come between the key
    // press and the finished copy. Without the gate the order would depend on timing.
    test::ClipboardPictureGate gate(model());
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(gate.waitUntilHeld());
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(model().annotations().empty());
    // Taken after the undo and before the gate opens: this is the picture the clipboard must give,
    // without the box.
    const QImage shown = model().outputImage();
    gate.open();
    test::EditorPlatformFixture::finishClosedWindows();
    EXPECT_EQ(pasted(), shown);

    press(Qt::Key_W, Qt::ControlModifier);
    // Asks again once the window and its controller are gone, when the clipboard can no longer
    // lean on the live model.
    controller.reset();
    test::EditorPlatformFixture::finishClosedWindows();
    EXPECT_EQ(pasted(), shown);
}

// Closed in the middle of a drag (Ctrl+W with the button still down): the drag ends where the mark
// is, as its own undo step, and the picture left on the clipboard shows it there.
TEST_F(EditorWindowControllerTest, ClosingDuringADragRecordsItAndTheClipboardShowsIt)
{
    activate(*controller->window());
    const Annotation box = redBox();
    model().commitAnnotations({ box });
    model().setSelectedID(box.id);
    const size_t entries = model().undoStack().size();
    const size_t writesBefore = fixture.pasteboard().writes().size();
    // The middle of the box, which runs from 0.2 to 0.5, so the drag takes hold of the mark
    // itself.
    ASSERT_TRUE(model().beginDrag(MarkSpace::shot, Point { 0.35, 0.35 }));
    model().continueDrag(Size { 0.2, 0.1 });
    // There is no endDrag before this, so closing has to end the drag itself.
    controller->window()->close();
    EXPECT_FALSE(model().moveStart()) << "the drag ended";
    ASSERT_EQ(model().annotations().size(), 1u);
    // The left edge started at 0.2 and was dragged by 0.2.
    EXPECT_NEAR(model().annotations().front().frame.minX(), 0.4, 1e-9);
    EXPECT_EQ(model().undoStack().size(), entries + 1) << "the drag is one undo step";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pasteboard().writes().size() > writesBefore; }));
    const std::optional<QByteArray> pasted = fixture.pasteboard().paste(QStringLiteral("image/png"));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(QImage::fromData(*pasted, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied),
        model().outputImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    model().endDrag(); // the release that follows changes nothing
    EXPECT_EQ(model().undoStack().size(), entries + 1);
}

// The opening picture is declared once the window has painted its first frame, not on the way to
// it; a window closed before that frame still leaves the picture, as data.
TEST(EditorWindowOpeningCopy, TheOpeningPictureGoesToTheClipboardAfterTheFirstFrameOrAtClose)
{
    // Uses a fixture of its own rather than the shared SetUp, which would already have shown a
    // window and added its declaration to the count.
    test::WindowFixture fixture;
    {
        std::unique_ptr<EditorWindowController> shown = fixture.makeController(test::smallCapture());
        EXPECT_EQ(fixture.pasteboard().declarations(), 0) << "nothing declared while the window is made";
        bool painted = false;
        // Connected before the window is shown, so the first frame can't be missed. The lambda
        // holds references to locals of this block, and the controller that emits the signal is
        // destroyed when the block ends.
        QObject::connect(shown.get(), &EditorWindowController::firstFramePainted, [&] {
            painted = true;
            EXPECT_TRUE(shown->model().liveOwnsClipboard()) << "declared before the news of the frame spreads";
        });
        shown->showWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return painted; }));
        EXPECT_EQ(fixture.pasteboard().declarations(), 1);
        // What is declared is a promise held by the model's provider, not finished data. The
        // window that is closed unseen below leaves real bytes instead.
        EXPECT_EQ(fixture.pasteboard().livePromise(), &shown->model().liveProvider());
        shown->window()->close();
    }
    {
        std::unique_ptr<EditorWindowController> unseen = fixture.makeController(test::smallCapture());
        const size_t writesBefore = fixture.pasteboard().writes().size();
        // Taken while the model still exists, as the controller is gone by the time the write
        // arrives.
        const QImage expected = unseen->model().outputImage();
        unseen->window()->close();
        unseen.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pasteboard().writes().size() > writesBefore; }));
        EXPECT_EQ(QImage::fromData(fixture.pasteboard().writes().back().png, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied),
            expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    {
        // A window never shown declares its picture within a second.
        std::unique_ptr<EditorWindowController> hidden = fixture.makeController(test::smallCapture());
        // The clipboard has already been used by the two windows above, so only a rise from this
        // count shows the new declaration.
        const int declared = fixture.pasteboard().declarations();
        // The limit is longer than the second the window needs, so a slow machine doesn't fail the
        // test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.pasteboard().declarations() > declared; }, 3000));
        EXPECT_TRUE(hidden->model().liveOwnsClipboard());
    }
}

TEST_F(EditorWindowControllerTest, AltAndTheArrowKeysClimbTheHighlightWithoutAMove)
{
    Capture capture = test::smallCapture();
    UIElementSnapshot outer { .id = 0, .role = QStringLiteral("AXGroup"), .frame = Rect(0.1, 0.1, 0.8, 0.8), .depth = 1 };
    // The inner element names the outer one as its parent and lies fully inside it. The climb goes
    // along this link.
    UIElementSnapshot inner { .id = 1, .parent = 0, .role = QStringLiteral("AXButton"), .frame = Rect(0.3, 0.3, 0.2, 0.2), .depth = 2 };
    capture.elements = { outer, inner };
    // Replaces the window from SetUp, because the elements have to be in the capture when the
    // controller is made.
    controller = fixture.makeController(std::move(capture));
    controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    model().setTool(AnnotationKind::box);
    // Puts the pointer position into the model directly, with no mouse event. (0.4, 0.4) lies in
    // both frames, 0.3 to 0.5 and 0.1 to 0.9, and the inner one is expected to win.
    model().setHoverShotPoint(Point { 0.4, 0.4 });
    model().refreshHover();
    model().refreshHoveredElement(true);
    ASSERT_EQ(model().hovered(), inner);

    // Press and release are sent apart, so the state while Alt is held can be checked. The
    // highlight climbs to the parent and falls back on release.
    QTest::keyPress(window(), Qt::Key_Alt);
    EXPECT_TRUE(model().optionHeld());
    EXPECT_EQ(model().hovered(), outer);
    QTest::keyRelease(window(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_FALSE(model().optionHeld());
    EXPECT_EQ(model().hovered(), inner);

    // The arrow keys climb and descend too, but the highlight stays where it was put after the key
    // is released.
    press(Qt::Key_Up);
    EXPECT_EQ(model().hovered(), outer);
    press(Qt::Key_Down);
    EXPECT_EQ(model().hovered(), inner);
}

// Starts from an active window with one mark and an unfinished draft, the state in which losing
// the focus has something to settle.
class EditorWindowFocusTest : public EditorWindowControllerTest {
protected:
    void SetUp() override
    {
        // Must come first, since it makes the controller that the rest of this method uses.
        EditorWindowControllerTest::SetUp();
        activate(*controller->window());
        model().commitAnnotations({ redBox() });
        model().setTextDraft(draft(QStringLiteral("Draft")));
        // Read last, so that writes made while preparing the window are mostly behind it and a
        // later rise comes from losing the focus.
        writesBefore = fixture.pasteboard().writes().size();
    }
    // Runs the event loop until a new write appears and gives false after 2 seconds without one,
    // so callers have to check the result.
    bool finalWritten()
    {
        return QTest::qWaitFor([&] { return fixture.pasteboard().writes().size() > writesBefore; }, 2000);
    }

    size_t writesBefore = 0;
};

TEST_F(EditorWindowFocusTest, AnotherWindowCommitsTheDraftUnselectedAndFinalizesOnce)
{
    QWidget other;
    other.resize(200, 100);
    activate(other);
    ASSERT_TRUE(finalWritten());
    EXPECT_EQ(model().textDraft(), std::nullopt);
    EXPECT_EQ(model().annotations().back().text, QStringLiteral("Draft"));
    // The user has turned to another window, so the finished text is left unselected, unlike after
    // Escape.
    EXPECT_EQ(model().selectedID(), std::nullopt);
    QTest::qWait(50);
    EXPECT_EQ(fixture.pasteboard().writes().size(), writesBefore + 1);
}

TEST_F(EditorWindowFocusTest, AChildDialogKeepsTheDraftButFinalizes)
{
    // The dialog has the editor's window as its parent. This is the only difference from the
    // window in the test before, and it is what keeps the draft open while the picture is still
    // written.
    QDialog dialog(controller->window());
    dialog.resize(200, 100);
    activate(dialog);
    ASSERT_TRUE(finalWritten());
    ASSERT_TRUE(model().textDraft());
    EXPECT_EQ(model().textDraft()->text, QStringLiteral("Draft"));
}

TEST_F(EditorWindowFocusTest, LeavingAndComingBackAtOnceDoesNothing)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Both activations happen before the event loop turns: the check then finds this window active.
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(controller->window());
    // Gives a check that was put off to a later turn of the event loop time to run. Without the
    // wait, the draft would still be there even if that check were going to commit it.
    QTest::qWait(100);
    ASSERT_TRUE(controller->window()->isActiveWindow());
    EXPECT_TRUE(model().textDraft());
    EXPECT_EQ(fixture.pasteboard().writes().size(), writesBefore);
}

// A slider drag edits a remembered style at every step. The settings file is written once when
// the steps pause, and a window closed before the pause leaves the last step on disk.
TEST_F(EditorWindowControllerTest, ASliderDragWritesTheSettingsOnceAndClosingWritesThemAtOnce)
{
    Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.2, 0, 0), AnnotationColor::red);
    text.text = QStringLiteral("Words");
    const Annotation popOut = Annotation::make(AnnotationKind::popOut, Rect(0.3, 0.3, 0.2, 0.2), AnnotationColor::red);
    auto inspector = [](EditorWindowController& c) { return qobject_cast<InspectorView*>(c.view()->inspector()); };
    // One slider with the selection that brings it up and a test of what was stored. The stored
    // check gets freshly loaded preferences, so it compares the file's content with the model.
    struct Case {
        const char* name;
        // Empty for the shadow, whose section is there without a selection. The other two sliders
        // need a mark of their kind selected.
        std::optional<Annotation> selected;
        std::function<ValueSlider*(InspectorView&)> slider;
        std::function<bool(EditorModel&, Preferences&&)> stored;
    };
    const Case cases[] {
        { "the shadow amount", std::nullopt,
            [](InspectorView& v) { return dynamic_cast<ShadowSection&>(*v.section(QStringLiteral("Shadow"))).amount(); },
            [](EditorModel& m, Preferences&& p) { return FrameStyle::load(p).shadowAmount == m.style().shadowAmount; } },
        { "the text size", text, [](InspectorView& v) { return v.textInspector()->sizeSlider(); },
            [](EditorModel& m, Preferences&& p) { return TextStyle::load(p) == m.currentTextStyle(); } },
        { "the pop-out size", popOut,
            [](InspectorView& v) { return dynamic_cast<SelectionSection&>(*v.section(QStringLiteral("Selection"))).popOut()->size(); },
            [](EditorModel& m, Preferences&& p) { return PopOutStyle::load(p) == m.popOutDefaults(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller = fixture.makeController(test::smallCapture());
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        if (c.selected) {
            model().commitAnnotations({ *c.selected });
            model().setSelectedID(c.selected->id);
        }
        // Lets the inspector rebuild itself for the new selection before the slider is looked up,
        // as a pointer taken earlier could belong to a section that is then replaced.
        QCoreApplication::processEvents();
        ValueSlider* slider = c.slider(*inspector(*controller));
        ASSERT_NE(slider, nullptr);

        // Watching starts only now, so writes made while opening the window are not counted.
        test::FileEvents writes(fixture.preferences().filePath(), test::FileEvents::writes);
        ASSERT_TRUE(writes.watching());
        for (int step = 1; step <= 60; ++step) {
            // The values run from 2100 to 8000 and differ at each step, so every step is a real
            // change.
            slider->setValue(2000 + 100 * step);
            QCoreApplication::processEvents(); // the turn on which the settings would write their file
        }
        EXPECT_EQ(writes.count(), 0) << "nothing written while the steps keep coming";
        // The delay runs on the fixture's clock, which stood still during the steps. Moving it by
        // exactly the delay ends the pause without real waiting.
        fixture.clock().advance(EditorModel::styleDefaultsSaveDelay);
        QCoreApplication::processEvents();
        fixture.preferences().sync(); // the file is written on the preferences' own thread
        EXPECT_EQ(writes.count(), 1);
        // A second Preferences object on the same path reads what is on disk. Asking the fixture's
        // own object could be answered from memory.
        EXPECT_TRUE(c.stored(model(), Preferences(fixture.preferences().filePath())));

        // Differs from the last step, 8000, so there is something new to save. The clock is not
        // moved after it, so only the closing can cause the second write.
        slider->setValue(1000);
        controller->window()->close();
        fixture.preferences().sync();
        EXPECT_EQ(writes.count(), 2) << "written as the window closes";
        EXPECT_TRUE(c.stored(model(), Preferences(fixture.preferences().filePath()))) << "the last step is on disk";
    }
}

}
