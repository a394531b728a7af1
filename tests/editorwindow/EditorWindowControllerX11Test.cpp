// The editor window on a managed display: leaving it or closing it turns the clipboard's promise
// into real data, its keys arrive through the real key path, and a size the user drags it to is
// remembered. openbox activates windows as xdotool asks.
#include "editorwindow/EditorWindowController.h"

#include "editor/EditorModel.h"
#include "editorwindow/EditorView.h"
#include "editorwindow/EditorWindowSize.h"
#include "platform/Preferences.h"
#include "platform/ScreenGrabber.h"
#include "support/DesktopPeers.h"
#include "support/SmallCapture.h"
#include "support/Xclip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>
#include <QWidget>
#include <gtest/gtest.h>

namespace pixoranda {

namespace {

// Runs xdotool to its end, waiting at most 10 seconds, and returns what it printed without the
// surrounding whitespace. A non-zero exit is recorded as a non-fatal failure, so the caller still
// goes on with whatever text came back.
QString runXdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The sync option makes xdotool wait for the X server's view of the active window, but Qt learns
// of it only through its own events, hence the second wait. The assertion leaves this helper
// alone: a caller continues even when activation failed.
void activate(QWidget& window)
{
    runXdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.winId()) });
    ASSERT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
}

// Keys typed on the keyboard into the active window.
void type(const char* keys)
{
    // No window is named, so xdotool sends the key to whichever window has the focus. Call
    // activate first, or the keys go elsewhere.
    runXdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(keys) });
}

// Tells the final copy from the live one: a picture must be offered and the transient marker must
// be absent. An empty clipboard fails on the first condition, so it does not pass for a final
// copy.
bool holdsPlainData()
{
    const QStringList offered = test::clipboardTargets();
    return offered.contains(QStringLiteral("image/png")) && !offered.contains(QStringLiteral("org.nspasteboard.TransientType"));
}

// QImage's equality also compares the pixel format, so the decoded PNG is converted to the format
// the tests compare the model's output in. Data that is no PNG gives a null image, which equals no
// real picture.
QImage pastedPicture()
{
    return QImage::fromData(test::pasteFromClipboard("image/png"), "png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Spans 0.2 to 0.5 on both axes.
Annotation redBox() { return Annotation::make(AnnotationKind::box, Rect(0.2, 0.2, 0.3, 0.3), AnnotationColor::red); }

// Returns the stored text unparsed, so a test can check its exact form and tell "nothing saved"
// from a saved size.
std::optional<QString> savedSize()
{
    return Preferences::shared().stringValue(QString::fromLatin1(EditorWindowSize::preferenceKey));
}

// gtest builds a new fixture for each test, so the window manager member is constructed before
// SetUp runs and goes away after the test body.
class EditorWindowControllerX11 : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test waits for activations without a
        // window manager.
        ASSERT_TRUE(manager.isReady());
        // Preferences are shared by the whole process: a size left by an earlier test would change
        // the size the next window opens at.
        Preferences::shared().remove(QString::fromLatin1(EditorWindowSize::preferenceKey));
    }

    test::WindowManagerProcess manager;
};

}

TEST_F(EditorWindowControllerX11, LeavingTheWindowAfterAnEditLeavesRealData)
{
    EditorWindowController controller(test::smallCapture());
    controller.showWindow();
    activate(*controller.window());
    EditorModel& model = controller.model();
    model.commitAnnotations({ redBox() });
    // Without this check the wait for the live copy to end could succeed at once and prove
    // nothing.
    ASSERT_TRUE(model.liveOwnsClipboard());

    // This window belongs to the same process, so the application stays active and only the editor
    // window loses activation. The next test covers leaving for another process.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.resize(200, 100);
    other.show();
    activate(other);
    ASSERT_TRUE(test::waitUntil([&] { return !model.liveOwnsClipboard(); })) << "finalized when left";
    EXPECT_TRUE(holdsPlainData());
    EXPECT_EQ(pastedPicture(), model.outputImage());
}

TEST_F(EditorWindowControllerX11, ActivatingAnotherApplicationCommitsTheDraftIntoTheFinalPicture)
{
    EditorWindowController controller(test::smallCapture());
    controller.showWindow();
    activate(*controller.window());
    EditorModel& model = controller.model();
    model.commitAnnotations({ redBox() });
    // Taken before the draft is set, so the last comparison can show that the typed text changed
    // the picture.
    const QImage withoutText = model.outputImage();
    TextDraft draft;
    draft.point = { 0.1, 0.1 };
    draft.text = QStringLiteral("Typed words");
    // The draft is never committed by the test: losing activation has to turn it into an
    // annotation.
    model.setTextDraft(draft);

    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), { QStringLiteral("--info"), QStringLiteral("--title=Other application"), QStringLiteral("--text=Hello") });
    ASSERT_TRUE(zenity.waitForStarted(5000));
    QString zenityWindow;
    // A started process need not have a window yet, so the search is repeated. It does not go
    // through runXdotool, which would record a failure for each round in which the search exits
    // non-zero.
    ASSERT_TRUE(test::waitUntil([&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("Other application") });
        search.waitForFinished(3000);
        // The search prints one window id per line, and the first is taken: "123\n456" gives
        // "123".
        zenityWindow = QString::fromUtf8(search.readAllStandardOutput()).trimmed().section(u'\n', 0, 0);
        return !zenityWindow.isEmpty();
    }));
    runXdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), zenityWindow });
    ASSERT_TRUE(test::waitUntil([&] { return !model.liveOwnsClipboard(); })) << "finalized when left";
    EXPECT_EQ(model.textDraft(), std::nullopt);
    // The red box comes first and the text made from the draft is appended, so it is the last one.
    ASSERT_EQ(model.annotations().size(), 2u);
    EXPECT_EQ(model.annotations().back().text, QStringLiteral("Typed words"));
    EXPECT_EQ(model.selectedID(), std::nullopt);
    EXPECT_TRUE(holdsPlainData()) << "no marker targets on the final copy";
    const QImage pasted = pastedPicture();
    EXPECT_EQ(pasted, model.outputImage());
    EXPECT_NE(pasted, withoutText) << "the typed text is in it";
    zenity.kill();
    zenity.waitForFinished(3000);
}

TEST_F(EditorWindowControllerX11, CtrlCCopiesAndClosingFinalizes)
{
    // Held by pointer because the test destroys the controller midway and then looks at the
    // clipboard without it.
    auto controller = std::make_unique<EditorWindowController>(test::smallCapture());
    controller->showWindow();
    activate(*controller->window());
    EditorModel& model = controller->model();
    // The opening picture goes to the clipboard once the first frame is painted: until then the
    // live copy is not owned yet, which would read as the copy Ctrl+C makes.
    ASSERT_TRUE(test::waitUntil([&] { return model.liveOwnsClipboard(); })) << "the opening copy";
    type("ctrl+c");
    ASSERT_TRUE(test::waitUntil([&] { return !model.liveOwnsClipboard(); }));
    EXPECT_EQ(model.copyState(), EditorModel::CopyState::copied);
    EXPECT_TRUE(holdsPlainData());

    // Ctrl+C ended the live copy, so a new edit is needed to start another one for closing to
    // finalize.
    model.commitAnnotations({ redBox() });
    ASSERT_TRUE(model.liveOwnsClipboard());
    // Copied now because the model reference is dead once the controller is reset.
    const QImage expected = model.outputImage();
    bool closed = false;
    controller->onClose = [&](EditorWindowController*) { closed = true; };
    controller->window()->close();
    ASSERT_TRUE(closed);
    controller.reset();
    ASSERT_TRUE(test::waitUntil(holdsPlainData)) << "the final copy outlives the window";
    EXPECT_EQ(pastedPicture(), expected);
}

// Qt does not notice a window that another client destroys: the editor closes as on Escape, so
// its final picture goes to the clipboard and its owner lets go of it.
TEST_F(EditorWindowControllerX11, AWindowDestroyedByAnotherClientClosesTheEditor)
{
    auto controller = std::make_unique<EditorWindowController>(test::smallCapture());
    controller->showWindow();
    activate(*controller->window());
    EditorModel& model = controller->model();
    model.commitAnnotations({ redBox() });
    ASSERT_TRUE(model.liveOwnsClipboard());
    const QImage expected = model.outputImage();
    int closings = 0;
    // The callback takes over ownership. deleteLater puts off the deletion until the controller's
    // own code, which is calling here, has returned, and release keeps the unique_ptr from
    // deleting it a second time. If no closing comes, the unique_ptr still frees the controller.
    controller->onClose = [&](EditorWindowController* closed) {
        ++closings;
        closed->deleteLater();
        controller.release();
    };
    // Becomes null when the widget is deleted, which is how the wait below sees that the deferred
    // deletion has happened.
    const QPointer<QWidget> window = controller->window();

    // windowclose destroys the window on the server outright, without the polite close request
    // that Qt would answer with a close event.
    runXdotool({ QStringLiteral("windowclose"), QString::number(window->winId()) });
    ASSERT_TRUE(test::waitUntil([&] { return closings == 1 && !window; })) << "closed and let go of";
    ASSERT_TRUE(test::waitUntil(holdsPlainData)) << "the final copy outlives the window";
    EXPECT_EQ(pastedPicture(), expected);
    // Leaves time for a second closing to show up, since the count must stay at one.
    QTest::qWait(100);
    EXPECT_EQ(closings, 1);
}

TEST_F(EditorWindowControllerX11, ToolLettersAndEscapeComeThroughTheKeyboard)
{
    EditorWindowController controller(test::smallCapture());
    bool closed = false;
    controller.onClose = [&](EditorWindowController*) { closed = true; };
    controller.showWindow();
    activate(*controller.window());
    type("r");
    ASSERT_TRUE(test::waitUntil([&] { return controller.model().tool() == AnnotationKind::box; }));
    type("shift+o");
    ASSERT_TRUE(test::waitUntil([&] { return controller.model().tool() == AnnotationKind::circle; }));
    type("Escape");
    // The first Escape only puts the tool away. Waiting for that before the second one keeps the
    // two steps apart, so the check that the window is still open means something.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.model().tool(); }));
    EXPECT_FALSE(closed);
    type("Escape");
    EXPECT_TRUE(test::waitUntil([&] { return closed; }));
}

TEST_F(EditorWindowControllerX11, ASizeTheUserDragsToIsRememberedOneSetByCodeIsNot)
{
    {
        // The scope destroys the first controller before the next one is made, so the size can
        // reach it only through the preferences.
        EditorWindowController controller(test::smallCapture());
        controller.showWindow();
        activate(*controller.window());
        // With nothing remembered, the opening size is capped at 95% of the screen, so the test
        // display must be at least about 1516 by 948 for this to hold.
        EXPECT_EQ(controller.window()->size(), QSize(1440, 900));
        controller.window()->resize(1300, 760);
        // Something that must not happen cannot be waited for, so a fixed time passes before the
        // check.
        QTest::qWait(800);
        EXPECT_EQ(savedSize(), std::nullopt) << "resized by code";

        // The resize comes from another client, as one by the window manager does during a drag,
        // and not from a call on the widget.
        runXdotool({ QStringLiteral("windowsize"), QString::number(controller.window()->winId()), QStringLiteral("1200"), QStringLiteral("700") });
        ASSERT_TRUE(test::waitUntil([&] { return controller.window()->size() == QSize(1200, 700); }));
        ASSERT_TRUE(test::waitUntil([&] { return savedSize().has_value(); }));
        EXPECT_EQ(savedSize(), QStringLiteral("{1200, 700}"));
        controller.window()->close();
    }
    EditorWindowController next(test::smallCapture());
    // The size is already in place after construction, before showWindow.
    EXPECT_EQ(next.window()->size(), QSize(1200, 700));
}

// The notice of the first frame comes once, when the window's picture is on the screen: the
// screen read back then shows the shot's own colour inside the window, and the inspector column.
TEST_F(EditorWindowControllerX11, TheFirstFrameIsNoticedOnceItIsOnTheScreen)
{
    const QColor shotColour(40, 150, 90);
    Capture capture = test::smallCapture();
    capture.image.fill(shotColour);
    EditorWindowController controller(capture);
    int notices = 0;
    // The checks run inside the handler, so they judge the screen at the moment of the notice and
    // not some later frame.
    QObject::connect(&controller, &EditorWindowController::firstFramePainted, [&] {
        ++notices;
        const QWidget& window = *controller.window();
        const QImage shown = ScreenGrabber::shared()->grab(QRect(window.mapToGlobal(QPoint()), window.size()));
        int shotPixels = 0;
        // Samples every fourth pixel both ways, one in 16, so more than 100 hits stand for roughly
        // 1600 pixels of the shot's colour.
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4)
                shotPixels += shown.pixelColor(x, y) == shotColour;
        EXPECT_GT(shotPixels, 100) << "the shot shows when the first frame is noticed";
        // The window is mapped before its view is shown: the frame still holds the whole view.
        const EditorView& view = *controller.view();
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(view.geometry(), window.rect());
        ASSERT_NE(view.inspector(), nullptr);
        // Mapped to window coordinates, because the grab starts at the window's top left corner.
        const QRect column(view.inspector()->mapTo(&window, QPoint()), view.inspector()->size());
        int columnPixels = 0;
        for (int y = column.top(); y < column.bottom(); y += 4)
            for (int x = column.left(); x < column.right(); x += 4)
                columnPixels += shown.pixelColor(x, y) == QColor(246, 246, 248);
        EXPECT_GT(columnPixels, 100) << "the inspector column is painted in the same frame";
    });
    EXPECT_FALSE(controller.hasPaintedFirstFrame());
    controller.showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return controller.hasPaintedFirstFrame(); }));
    EXPECT_EQ(notices, 1);

    // Showing the window again exposes and paints it again, which must not repeat the notice.
    controller.window()->hide();
    controller.showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return controller.window()->windowHandle()->isExposed(); }));
    QTest::qWait(50);
    EXPECT_EQ(notices, 1) << "only the first frame is told";
}

}
