/*
 * Plays captures through a launched shell with fake services: a test fires a hot key or calls the
 * delegate, lets the event loop turn, then answers the callbacks the fakes stored, so a capture
 * can be held at a chosen stage. An area capture goes from selections to areaCaptures; a display
 * capture can first hand over its picture through displayPictures and ends through
 * displayCaptures. That last answer frees the guard behind isCapturing(). The stored lists grow
 * with every request, so their indices count requests until a test clears them. The later tests
 * open image files and try the window commands.
 */
#include "app/AppDelegate.h"
#include "editor/EditorModel.h"
#include "editorwindow/EditorWindowController.h"
#include "history/ScreenshotHistoryController.h"
#include "inspector/PrivacySection.h"
#include "support/FakeShellServices.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pixoranda;
using test::launchedShell;

namespace {

Capture someCapture(QColor color = Qt::red)
{
    Capture capture;
    capture.image = QImage(64, 48, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(color);
    capture.rect = { 0, 0, 64, 48 };
    capture.kind = Capture::Kind::display;
    return capture;
}

// A capture whose walk found a "Send" button and an e-mail address, and its first look without them.
struct WalkedCapture {
    Capture whole;
    Capture picture;
};
// Builds the finished capture first and derives the first look by copying and clearing it, so both
// hold the same image and an editor opened on one can be compared with the other.
WalkedCapture walkedCapture()
{
    Capture whole = someCapture(Qt::blue);
    UIElementSnapshot button;
    button.role = QStringLiteral("AXButton");
    button.title = QStringLiteral("Send");
    // Frames are fractions of the image: this one runs from 0.25 to 0.75 both ways, pixels 16 to
    // 48 by 12 to 36, so a click at (0.5, 0.5) hits it.
    button.frame = Rect(0.25, 0.25, 0.5, 0.5);
    whole.elements = { button };
    SensitiveRegion email;
    email.kind = SensitiveRegion::Kind::email;
    email.frame = Rect(0.1, 0.1, 0.2, 0.1);
    whole.sensitive = { email };
    Capture picture = whole;
    picture.elements.clear();
    picture.sensitive.clear();
    picture.elementsNote = std::nullopt;
    return { whole, picture };
}

// Runs the event loop for 20 ms so queued work gets its turn. That is well below the menu's 250 ms
// delay, so a capture started from the menu needs a longer wait.
void settle() { QTest::qWait(20); }

// Polls for about a second before giving up. An empty list counts as painted at once, and the
// editors must stay open throughout because their pointers are read in each round.
bool waitUntilPainted(const std::vector<EditorWindowController*>& editors)
{
    for (int i = 0; i < 200; ++i) {
        if (std::ranges::all_of(editors, &EditorWindowController::hasPaintedFirstFrame))
            return true;
        QTest::qWait(5);
    }
    return false;
}

}

// One area request is left unanswered while the hot keys and the menu ask for more; those requests
// must be lost, not kept for later.
TEST(CaptureFlow, ARequestWhileOneRunsIsDropped)
{
    test::LaunchedShell shell = launchedShell();
    const auto& area = shell.services->shortcuts[1].action;
    const auto& display = shell.services->shortcuts[0].action;
    area();
    area();
    settle();
    EXPECT_EQ(shell.services->selections.size(), 1u);
    display();
    shell.delegate->captureDisplayFromMenu();
    // Longer than the menu's 250 ms delay, so the menu's request has come due and been refused,
    // not merely postponed.
    QTest::qWait(400);
    EXPECT_TRUE(shell.services->displayCaptures.empty());
    EXPECT_TRUE(shell.delegate->isCapturing());

    shell.services->selections[0](AreaSelection { Rect { 10, 10, 64, 48 }, {} });
    ASSERT_EQ(shell.services->areaCaptures.size(), 1u);
    shell.services->areaCaptures[0](someCapture());
    EXPECT_FALSE(shell.delegate->isCapturing());
    EXPECT_EQ(shell.delegate->editors().size(), 1u);

    display();
    settle();
    EXPECT_EQ(shell.services->displayCaptures.size(), 1u);
}

// The editor opens on the picture; what the accessibility walk finds follows into that editor,
// never into a second one, also when the first was closed meanwhile.
TEST(CaptureFlow, TheEditorOpensOnThePictureAndTheWalksFindingsFollowIntoIt)
{
    test::LaunchedShell shell = launchedShell(true);
    auto [whole, picture] = walkedCapture();
    // Set after the first look was copied from it, so the note can reach the editor only with the
    // finished capture.
    whole.elementsNote = QStringLiteral("a note");

    for (const bool closedMeanwhile : { false, true }) {
        SCOPED_TRACE(closedMeanwhile ? "closed before the walk ended" : "open");
        // The editor left open by the first pass is still there in the second: the count goes from
        // 0 to 1, then from 1 to 2 and back to 1 after the close.
        const size_t before = shell.delegate->editors().size();
        shell.services->shortcuts[0].action();
        settle();
        ASSERT_FALSE(shell.services->displayPictures.empty());
        shell.services->displayPictures.back()(picture);
        ASSERT_EQ(shell.delegate->editors().size(), before + 1) << "open before the capture ends";
        EXPECT_TRUE(shell.delegate->isCapturing());
        EditorWindowController* editor = shell.delegate->editors().back();
        EXPECT_TRUE(editor->capture().elements.empty());
        if (closedMeanwhile) {
            editor->window()->close();
            // Lets the closed controller be deleted, so the finished capture arrives with its
            // editor really gone.
            settle();
        }

        shell.services->displayCaptures.back()(whole);
        EXPECT_FALSE(shell.delegate->isCapturing());
        if (closedMeanwhile) {
            EXPECT_EQ(shell.delegate->editors().size(), before);
            // Skips the checks below, which would read through the pointer to the deleted editor.
            continue;
        }
        ASSERT_EQ(shell.delegate->editors().size(), before + 1);
        EXPECT_EQ(shell.delegate->editors().back(), editor);
        EXPECT_EQ(editor->capture().elements, whole.elements);
        EXPECT_EQ(editor->capture().sensitive, whole.sensitive);
        EXPECT_EQ(editor->capture().elementsNote, whole.elementsNote);
        EXPECT_EQ(editor->capture().image, whole.image);
    }
}

// "Find & hide" and a one-click mark asked for before the walk has reported are answered by what
// it finds, not by the empty lists of the first look: "Nothing found." would tell the user that a
// shot with an address in view is clean.
TEST(CaptureFlow, WhatAsksForTheWalksFindingsBeforeTheyArriveIsAnsweredByThem)
{
    test::LaunchedShell shell = launchedShell(true);
    const auto [whole, picture] = walkedCapture();
    const UIElementSnapshot button = whole.elements.front();

    shell.services->shortcuts[0].action();
    settle();
    ASSERT_FALSE(shell.services->displayPictures.empty());
    shell.services->displayPictures.back()(picture);
    settle();
    EditorWindowController* editor = shell.delegate->editors().back();
    EditorModel& model = editor->model();
    auto* privacy = editor->window()->findChild<PrivacySection*>();
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->result()->text(), QStringLiteral("Still reading the window…"));

    // The press is remembered, not answered: the text stays as it was, and the model must not
    // claim that nothing was found.
    privacy->findAndHide()->click();
    settle();
    EXPECT_NE(model.privacyResult(), QStringLiteral("Nothing found.")) << "the walk has not reported yet";
    EXPECT_EQ(privacy->result()->text(), QStringLiteral("Still reading the window…"));
    model.setTool(AnnotationKind::box);
    // Falls inside the button's frame, but the first look has no elements; the model keeps the
    // click until the findings come.
    model.handleClick(1, MarkSpace::shot, Point { 0.5, 0.5 });
    EXPECT_TRUE(model.annotations().empty()) << "no element is known under the click yet";

    shell.services->displayCaptures.back()(whole);
    settle();
    EXPECT_EQ(model.privacyResult(), QStringLiteral("Hid 1 item."));
    EXPECT_EQ(privacy->result()->text(), QStringLiteral("Hid 1 item."));
    // Two answers arrive together: the box for the click comes first in the list, then the
    // redaction for the e-mail address, though the press came before the click.
    ASSERT_EQ(model.annotations().size(), 2u);
    EXPECT_EQ(model.annotations()[0].kind, AnnotationKind::box);
    EXPECT_EQ(model.annotations()[0].frame, button.frame) << "the click marks the element it was on";
    EXPECT_EQ(model.annotations()[0].elementLabel, QStringLiteral("Send"));
    EXPECT_EQ(model.annotations()[1].kind, AnnotationKind::redact);

    // Once the walk has reported, a press is answered at once.
    privacy->findAndHide()->click();
    settle();
    EXPECT_EQ(privacy->result()->text(), QStringLiteral("Already hidden."));
}

// The history's copy of a capture is encoded on the drawing workers the new editor's first frame
// needs: it is handed over once that editor has painted, or as it goes when it is closed first.
TEST(CaptureFlow, TheHistoryGetsACaptureOnceItsEditorHasPaintedOrClosed)
{
    test::LaunchedShell shell = launchedShell();
    const ScreenshotHistoryController& history = *shell.delegate->history();
    for (const bool closedAtOnce : { false, true }) {
        SCOPED_TRACE(closedAtOnce ? "closed at once" : "left open");
        const int before = history.recordedCount();
        shell.services->shortcuts[0].action();
        settle();
        ASSERT_FALSE(shell.services->displayPictures.empty());
        shell.services->displayPictures.back()(someCapture());
        EditorWindowController* editor = shell.delegate->editors().back();
        // No event loop turn has passed since the editor opened, so it cannot have painted yet.
        EXPECT_FALSE(editor->hasPaintedFirstFrame());
        if (closedAtOnce)
            editor->window()->close();
        shell.services->displayCaptures.back()(someCapture());
        // Checked in both passes before the event loop runs again: neither the end of the capture
        // nor a close just before it may record at once.
        EXPECT_EQ(history.recordedCount(), before) << "nothing is encoded before the editor's first frame";
        if (closedAtOnce) {
            settle();
        } else {
            EXPECT_TRUE(waitUntilPainted({ editor }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(history.recordedCount(), before + 1);
    }
    // A capture whose editor closed before the capture ended goes in at once.
    shell.services->shortcuts[0].action();
    settle();
    shell.services->displayPictures.back()(someCapture());
    shell.delegate->editors().back()->window()->close();
    settle();
    // Here the close is fully handled before the capture ends, so no editor is left to wait for
    // and the count rises inside the callback, with no settling after it.
    const int before = history.recordedCount();
    shell.services->displayCaptures.back()(someCapture());
    EXPECT_EQ(history.recordedCount(), before + 1);
}

TEST(CaptureFlow, TheMenuDelayTestsTheGuardWhenItEnds)
{
    test::LaunchedShell shell = launchedShell();
    shell.delegate->captureAreaFromMenu();
    QTest::qWait(100);
    EXPECT_TRUE(shell.services->selections.empty()) << "the menu start waits 250 ms";
    // The delay itself does not hold the guard, which is why a hot key can slip in before it ends.
    EXPECT_FALSE(shell.delegate->isCapturing());
    // A hot key within the 250 ms wins; the menu's capture is dropped when its delay ends.
    shell.services->shortcuts[0].action();
    // With the 100 ms above this makes 450 ms, past the end of the delay.
    QTest::qWait(350);
    EXPECT_EQ(shell.services->displayCaptures.size(), 1u);
    EXPECT_TRUE(shell.services->selections.empty());

    shell.services->displayCaptures[0](someCapture());
    shell.delegate->captureAreaFromMenu();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.services->selections.empty(); }, 2000));
}

TEST(CaptureFlow, CancellingGivesTheFocusBackOnlyWithoutAnEditor)
{
    test::LaunchedShell shell = launchedShell();
    const FrontmostApplication other { 77, 4242 };
    // One situation per row: who was in front, whether an editor is open, and whether cancelling
    // activates that application again. Only another application in front with no editor open
    // leads to that.
    struct Case { std::optional<FrontmostApplication> frontmost; bool editorOpen; bool activates; };
    for (const auto& [frontmost, editorOpen, activates] : std::initializer_list<Case> {
             { other, false, true },
             { other, true, false },
             { FrontmostApplication { 78, shell.services->ownPID() }, false, false },
             { std::nullopt, false, false },
         }) {
        shell.services->frontmost = frontmost;
        // Emptied for each row so that the counts and index 0 below refer to this row alone.
        shell.services->activated.clear();
        shell.services->selections.clear();
        if (editorOpen && shell.delegate->editors().empty())
            shell.delegate->openEditor(someCapture());
        // The loop ends only because a close takes the editor off the list before it returns. The
        // third row relies on it to drop the editor the second row opened.
        if (!editorOpen)
            while (!shell.delegate->editors().empty())
                shell.delegate->editors().front()->window()->close();
        shell.delegate->beginCapture(Capture::Kind::area);
        settle();
        ASSERT_EQ(shell.services->selections.size(), 1u);
        // An empty answer is a cancelled selection. It is not a failure, so there must be no beep.
        shell.services->selections[0](std::nullopt);
        EXPECT_EQ(shell.services->activated.size(), activates ? 1u : 0u) << editorOpen;
        EXPECT_FALSE(shell.delegate->isCapturing());
        EXPECT_EQ(shell.services->beeps, 0);
    }
}

TEST(CaptureFlow, TheFrontmostOtherApplicationIsHandedToTheAreaCapture)
{
    test::LaunchedShell shell = launchedShell();
    shell.services->frontmost = FrontmostApplication { 77, 4242 };
    shell.delegate->beginCapture(Capture::Kind::area);
    settle();
    shell.services->selections[0](AreaSelection { Rect { 0, 0, 20, 20 }, {} });
    EXPECT_EQ(shell.services->areaFrontmostPID, std::optional<std::int32_t>(4242));
    // Frees the guard; otherwise the next beginCapture would be dropped and selections[1] would
    // not exist.
    shell.services->areaCaptures[0](someCapture());

    // With the application itself in front there is no other one to name, so the area capture must
    // get no process id, not the one left from before.
    shell.services->frontmost = FrontmostApplication { 78, shell.services->ownPID() };
    shell.delegate->beginCapture(Capture::Kind::area);
    settle();
    shell.services->selections[1](AreaSelection { Rect { 0, 0, 20, 20 }, {} });
    EXPECT_EQ(shell.services->areaFrontmostPID, std::nullopt);
}

TEST(CaptureFlow, ASuccessOpensAnEditorAndIsRecordedAndEarlierOnesStay)
{
    test::LaunchedShell shell = launchedShell();
    for (int i = 0; i < 2; ++i) {
        shell.delegate->beginCapture(Capture::Kind::display);
        settle();
        ASSERT_EQ(shell.services->displayCaptures.size(), size_t(i + 1));
        shell.services->displayCaptures[i](someCapture());
    }
    ASSERT_EQ(shell.delegate->editors().size(), 2u);
    // Recording waits for each editor's first frame, so the history can be counted only after
    // this.
    EXPECT_TRUE(waitUntilPainted(shell.delegate->editors()));
    EXPECT_EQ(shell.delegate->history()->recordedCount(), 2);
    for (EditorWindowController* editor : shell.delegate->editors()) {
        EXPECT_TRUE(editor->window()->isVisible());
        EXPECT_EQ(editor->capture().image.pixelColor(5, 5), QColor(Qt::red));
    }
    EXPECT_FALSE(shell.delegate->isSafeToRestart());
}

TEST(CaptureFlow, FailuresShowTheSettingsOrBeepAndAlertWithTheSentence)
{
    test::LaunchedShell shell = launchedShell();
    // Without Screen Recording an area capture shows no overlay.
    shell.services->screenRecording = false;
    shell.delegate->beginCapture(Capture::Kind::area);
    settle();
    EXPECT_TRUE(shell.services->selections.empty());
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_FALSE(shell.delegate->isCapturing());
    // Closed so that seeing it again below can only come from the next failure.
    shell.delegate->settingsWindow()->close();

    shell.delegate->beginCapture(Capture::Kind::display);
    settle();
    // Unlike the area capture, this one is requested even without the permission and learns of the
    // refusal from its result.
    shell.services->displayCaptures[0](std::unexpected(CaptureError::noScreenRecordingPermission));
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_EQ(shell.services->beeps, 0);
    EXPECT_TRUE(shell.services->alerts.empty());

    shell.delegate->beginCapture(Capture::Kind::display);
    settle();
    shell.services->displayCaptures[1](std::unexpected(CaptureError::displayGone));
    EXPECT_EQ(shell.services->beeps, 1);
    EXPECT_EQ(shell.services->alerts, std::vector<QString> { errorDescription(CaptureError::displayGone) });
    EXPECT_FALSE(shell.delegate->isCapturing());

    // One the quit cut short ends without a word: the user is leaving.
    shell.delegate->beginCapture(Capture::Kind::display);
    settle();
    shell.services->displayCaptures[2](std::unexpected(CaptureError::quitting));
    EXPECT_EQ(shell.services->beeps, 1);
    EXPECT_EQ(shell.services->alerts.size(), 1u);
    EXPECT_FALSE(shell.delegate->isCapturing());
    EXPECT_EQ(shell.delegate->history()->recordedCount(), 0);
    EXPECT_TRUE(shell.delegate->editors().empty());
}

TEST(CaptureFlow, ClosingAnEditorForgetsExactlyThatOne)
{
    test::LaunchedShell shell = launchedShell();
    for (int i = 0; i < 3; ++i)
        shell.delegate->openEditor(someCapture());
    // A copy of the list, since the delegate's own one shrinks with each close and its indices
    // move.
    const std::vector<EditorWindowController*> opened = shell.delegate->editors();
    opened[1]->window()->close();
    EXPECT_EQ(shell.delegate->editors(), (std::vector<EditorWindowController*> { opened[0], opened[2] }));
    opened[0]->window()->close();
    opened[2]->window()->close();
    EXPECT_TRUE(shell.delegate->editors().empty());
    QTest::qWait(10); // the controllers go on the next turn of the event loop
}

TEST(OpeningImages, EachChosenFileOpensAnEditorAndABadOneBeepsOnce)
{
    test::LaunchedShell shell = launchedShell();
    const QString text = test::temporaryHome() + QStringLiteral("/notes.png");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name promises a PNG, so the file is refused for its contents, not its extension.
    file.write("not a picture");
    file.close();
    const QString shot = test::fixturePath(QStringLiteral("shot-2560x1600.png"));
    // Four files, one of them unreadable: three editors and one beep. The same picture chosen
    // three times opens three times.
    shell.services->chosenFiles = { shot, text, shot, shot };
    shell.delegate->openImageFromMenu();
    // Pictures are read off the GUI thread: the editors come as each one is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.delegate->editors().size() == 3; }, 10000));
    EXPECT_EQ(shell.services->beeps, 1);
    for (EditorWindowController* editor : shell.delegate->editors())
        EXPECT_EQ(editor->capture().windowTitle, std::optional<QString>(QStringLiteral("shot-2560x1600")));

    shell.services->chosenFiles = {};
    shell.delegate->openImageFromMenu();
    EXPECT_EQ(shell.delegate->editors().size(), 3u);

    shell.delegate->openFiles({ text, QStringLiteral("/nonexistent/picture.png") });
    // One beep came before; the two bad files here, one undecodable and one missing, bring the
    // count to three.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.services->beeps == 3; }, 10000));
    EXPECT_EQ(shell.delegate->editors().size(), 3u);
}

// Looks for each pattern somewhere in the filter text; the filter may offer more types than these
// without failing the test.
TEST(OpeningImages, TheOpenDialogOffersEveryDecodedTypeAndPdf)
{
    const QString filter = ShellServices::imageFileFilter();
    for (const char* pattern : { "*.png", "*.jpg", "*.jpeg", "*.pdf", "*.bmp", "*.heic", "*.heif", "*.avif", "*.gif", "*.webp", "*.tiff" })
        EXPECT_TRUE(filter.contains(QString::fromLatin1(pattern))) << pattern << " " << filter.toStdString();
}

TEST(CaptureFlow, EditorWindowsCarryTheWindowCommandsWithCtrlShortcuts)
{
    test::LaunchedShell shell = launchedShell();
    shell.delegate->openEditor(someCapture());
    QWidget* window = shell.delegate->editors().front()->window();
    // Compared below as a whole, so an extra action, a changed key or another order fails the
    // test, not only a missing one.
    QStringList shortcuts;
    for (const QAction* action : window->actions())
        shortcuts << action->text() + QLatin1Char('=') + action->shortcut().toString();
    // The editing keys are the editor's own key routing, never actions.
    EXPECT_EQ(shortcuts, (QStringList { "Close=Ctrl+W", "Minimize=Ctrl+M" }));
    // The first action is Close; like closing the window it takes the editor off the list at once,
    // which also clears the way for a restart.
    window->actions()[0]->trigger();
    EXPECT_TRUE(shell.delegate->editors().empty());
    EXPECT_TRUE(shell.delegate->isSafeToRestart());
}
