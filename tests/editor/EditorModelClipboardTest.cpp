// The live promise, the explicit copy and the final copy on a clipboard in memory, which can play
// the other applications that copy and paste (offscreen Qt never owns a real clipboard).
#include "render/LiveClipboardProvider.h"
#include "support/ClipboardPictureGate.h"
#include "support/EditorFixture.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using namespace std::chrono_literals;
using CopyState = EditorModel::CopyState;

// Lets every copy task finish and its result come back to the GUI thread.
void finishTasks()
{
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

QImage decodedPng(const std::optional<QByteArray>& png)
{
    return png ? QImage::fromData(*png, "png").convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
}

// Every change of the copy status the model shows, in order.
struct CopyStates {
    explicit CopyStates(EditorModel& model)
        : last(model.copyState())
    {
        QObject::connect(&model, &EditorModel::changed, [this, &model] {
            if (model.copyState() != last)
                seen.push_back(last = model.copyState());
        });
    }
    CopyState last;
    std::vector<CopyState> seen;
};

Annotation textMark(QString text, Point origin)
{
    Annotation mark = Annotation::make(AnnotationKind::text, Rect(origin, Size {}), AnnotationColor::red);
    mark.text = std::move(text);
    mark.wrapWidth = 300;
    return mark;
}

}

TEST(EditorModelLiveClipboard, EditsRenewThePromiseWithoutRewritingTheClipboard)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    const auto model = fixture.makeModel();
    EXPECT_EQ(pasteboard.declarations(), 1) << "the editor opens with its promise on the clipboard";
    EXPECT_TRUE(model->liveOwnsClipboard());
    EXPECT_EQ(model->ownedChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(model->copyState(), CopyState::copied);
    EXPECT_EQ(model->liveProvider().renderCount(), 0) << "nothing renders until someone pastes";

    const int count = pasteboard.changeCount();
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.2, 0.2)) });
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.2, 0.2)), box(Rect(0.5, 0.5, 0.2, 0.2)) });
    EXPECT_EQ(pasteboard.declarations(), 1);
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(model->liveProvider().recipe().annotations.size(), 2u);
    EXPECT_EQ(model->liveProvider().renderCount(), 0);

    // A third edit, then another application pastes: it gets the latest state, at full density.
    model->commitAnnotations({ box(Rect(0.3, 0.3, 0.4, 0.4), AnnotationColor::green) });
    const QImage pasted = decodedPng(pasteboard.paste(QStringLiteral("image/png")));
    EXPECT_EQ(pasted, model->outputImage());
    EXPECT_NEAR(pasted.dotsPerMeterX() * 0.0254, 144, 0.5) << "at the capture's density";
    EXPECT_EQ(model->liveProvider().renderCount(), 1);

    // Someone else copies; the next edit takes the clipboard back.
    pasteboard.copyFromElsewhere();
    EXPECT_FALSE(pasteboard.livePromise());
    model->undo();
    EXPECT_EQ(pasteboard.declarations(), 2);
    EXPECT_EQ(model->ownedChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(pasteboard.livePromise(), &model->liveProvider());
}

TEST(EditorModelLiveClipboard, AFailedDeclarationIsShownAndRetriedAtTheNextEdit)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    pasteboard.setRefusesWrites(true);
    const auto model = fixture.makeModel();
    EXPECT_EQ(model->copyState(), CopyState::failed);
    EXPECT_FALSE(model->ownedChangeCount());
    EXPECT_FALSE(model->liveOwnsClipboard());

    pasteboard.setRefusesWrites(false);
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.2, 0.2)) });
    EXPECT_EQ(pasteboard.declarations(), 1);
    EXPECT_TRUE(model->liveOwnsClipboard());
    EXPECT_EQ(model->copyState(), CopyState::copied);
}

TEST(EditorModelLiveClipboard, TheStatusLastsOnePointSixSecondsFromItsLastChange)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    EXPECT_EQ(model->copyState(), CopyState::copied);
    fixture.clock().advance(1000ms);
    model->flashCopyState(CopyState::saved);
    fixture.clock().advance(1000ms);
    EXPECT_EQ(model->copyState(), CopyState::saved) << "the newer status restarted the time";
    fixture.clock().advance(599ms);
    EXPECT_EQ(model->copyState(), CopyState::saved);
    fixture.clock().advance(1ms);
    EXPECT_EQ(model->copyState(), CopyState::idle);
    EXPECT_EQ(fixture.clock().pendingCalls(), 0);
}

TEST(EditorModelCopy, OfTwoQuickCopiesOnlyTheSecondWritesAndShows)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    const auto model = fixture.makeModel();
    model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
    fixture.clock().advance(2s);
    CopyStates states(*model);

    model->copyImage();
    model->copyImage();
    finishTasks();
    ASSERT_EQ(pasteboard.writes().size(), 1u);
    EXPECT_EQ(states.seen, std::vector { CopyState::copied });
    EXPECT_EQ(decodedPng(pasteboard.writes()[0].png), model->outputImage());
    EXPECT_TRUE(pasteboard.writes()[0].tiff);
    EXPECT_EQ(model->ownedChangeCount(), pasteboard.changeCount());
    EXPECT_FALSE(model->liveOwnsClipboard());
    EXPECT_FALSE(model->editedSinceFinal());

    // The next edit puts the promise back over the real data.
    model->commitAnnotations({});
    EXPECT_EQ(pasteboard.declarations(), 2);
    EXPECT_TRUE(model->liveOwnsClipboard());
}

TEST(EditorModelCopy, ABurstRendersAtMostTwiceAndTheLatestStateIsWritten)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    const auto model = fixture.makeModel();
    std::vector<Annotation> marks;
    for (int i = 0; i < 10; ++i) {
        marks.push_back(box(Rect(0.05 + 0.09 * i, 0.2, 0.05, 0.3)));
        model->commitAnnotations(marks);
        model->copyImage();
    }
    finishTasks();
    EXPECT_LE(model->copyRenders(), 2) << "the one under way, then the newest";
    ASSERT_EQ(pasteboard.writes().size(), 1u);
    EXPECT_EQ(decodedPng(pasteboard.writes()[0].png), model->outputImage());
    EXPECT_EQ(model->copyState(), CopyState::copied);
    EXPECT_EQ(model->ownedChangeCount(), pasteboard.changeCount());

    // Once it is done, the next copy renders again.
    model->copyImage();
    finishTasks();
    EXPECT_EQ(model->copyRenders(), 3);
    EXPECT_EQ(pasteboard.writes().size(), 2u);
}

TEST(EditorModelCopy, AFailedWriteShowsFailedAndAGoneModelNothing)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    auto model = fixture.makeModel();
    pasteboard.setRefusesWrites(true);
    model->copyImage();
    finishTasks();
    EXPECT_EQ(model->copyState(), CopyState::failed);

    pasteboard.setRefusesWrites(false);
    model->copyImage();
    model.reset();
    finishTasks();
    EXPECT_TRUE(pasteboard.writes().empty()) << "an explicit copy belongs to its window";
}

TEST(EditorModelFinalCopy, WrittenOnceAfterAnEditAndOnlyOverWhatTheEditorWrote)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    const auto model = fixture.makeModel();
    model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
    fixture.clock().advance(2s);
    CopyStates states(*model);

    model->finalizeClipboard();
    model->finalizeClipboard(); // left twice without an edit in between
    finishTasks();
    ASSERT_EQ(pasteboard.writes().size(), 1u);
    EXPECT_EQ(decodedPng(pasteboard.writes()[0].png), model->outputImage());
    EXPECT_TRUE(pasteboard.writes()[0].tiff);
    EXPECT_FALSE(pasteboard.livePromise()) << "real data replaced the promise";
    EXPECT_EQ(model->ownedChangeCount(), pasteboard.changeCount());
    EXPECT_FALSE(model->liveOwnsClipboard());
    EXPECT_TRUE(states.seen.empty()) << "the final copy is silent";

    // Another application copied: leaving after the next edit keeps its content.
    model->commitAnnotations({});
    pasteboard.copyFromElsewhere();
    model->finalizeClipboard();
    finishTasks();
    EXPECT_EQ(pasteboard.writes().size(), 1u);
}

TEST(EditorModelFinalCopy, ACopyElsewhereWhileRenderingWins)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    const auto model = fixture.makeModel();
    model->finalizeClipboard();
    QThreadPool::globalInstance()->waitForDone(); // rendered; the write waits for the GUI thread
    pasteboard.copyFromElsewhere();
    finishTasks();
    EXPECT_TRUE(pasteboard.writes().empty());
}

// Ctrl+C renders on the pool, and the window's final copy too; an edit made before the picture
// lands is shown by the live promise, which the older picture must not replace, neither then nor
// when the window is later left and closed.
TEST(EditorModelCopy, AnEditBeforeThePictureLandsKeepsThePromise)
{
    struct Edit {
        const char* name;
        std::function<void(EditorModel&)> make;
    };
    const Annotation first = box(Rect(0.1, 0.1, 0.2, 0.2));
    const std::vector<Edit> edits {
        { "a mark added", [&](EditorModel& m) { m.commitAnnotations({ first, box(Rect(0.5, 0.5, 0.3, 0.3), AnnotationColor::green) }); } },
        { "an undo", [](EditorModel& m) { m.undo(); } },
        { "the background switched off", [](EditorModel& m) { m.setStyle(withBackground(false)); } },
        { "a blur", [&](EditorModel& m) {
             m.commitAnnotations({ first, Annotation::make(AnnotationKind::redact, Rect(0.4, 0.3, 0.4, 0.3), AnnotationColor::black) });
         } },
    };
    for (const bool explicitCopy : { true, false }) {
        for (const Edit& edit : edits) {
            const std::string name = std::string(explicitCopy ? "Ctrl+C, then " : "the window left, then ") + edit.name;
            EditorFixture fixture;
            MemoryPasteboard& pasteboard = fixture.pasteboard();
            auto model = fixture.makeModel(CaptureSpec {}, withBackground(true));
            model->commitAnnotations({ first });
            fixture.clock().advance(2s);
            ClipboardPictureGate gate(*model);
            if (explicitCopy)
                model->copyImage();
            else
                model->finalizeClipboard();
            ASSERT_TRUE(gate.waitUntilHeld()) << name;
            const QImage before = model->outputImage();
            edit.make(*model);
            ASSERT_NE(model->outputImage(), before) << name;
            fixture.clock().advance(2s); // the edit's status is over
            gate.open();
            finishTasks();

            EXPECT_TRUE(pasteboard.writes().empty()) << name << ": the older picture did not land";
            EXPECT_EQ(decodedPng(pasteboard.paste(QStringLiteral("image/png"))), model->outputImage()) << name;
            EXPECT_EQ(pasteboard.livePromise(), &model->liveProvider()) << name;
            EXPECT_TRUE(model->editedSinceFinal()) << name;
            EXPECT_EQ(model->copyState(), CopyState::idle) << name << ": nothing claims the older picture was copied";

            model->finalizeClipboard(); // the window is left
            finishTasks();
            EXPECT_EQ(pasteboard.writes().size(), 1u) << name;
            if (!pasteboard.writes().empty()) {
                EXPECT_EQ(decodedPng(pasteboard.writes().back().png), model->outputImage()) << name;
            }
            const QImage shown = model->outputImage();
            model->finalizeClipboard(); // and closed
            model.reset();
            finishTasks();
            EXPECT_EQ(decodedPng(pasteboard.paste(QStringLiteral("image/png"))), shown) << name;
        }
    }
}

// Ctrl+C writes over what the clipboard held when it was pressed, whoever copied that, but not
// over a copy made while its picture was being made: that one is newer than the picture.
TEST(EditorModelCopy, LandsOverWhatWasThereWhenAskedButNotOverANewerCopy)
{
    for (const bool copiedBefore : { true, false }) {
        SCOPED_TRACE(copiedBefore ? "copied elsewhere before Ctrl+C" : "copied elsewhere while the picture rendered");
        EditorFixture fixture;
        MemoryPasteboard& pasteboard = fixture.pasteboard();
        const auto model = fixture.makeModel();
        model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
        fixture.clock().advance(2s);
        if (copiedBefore)
            pasteboard.copyFromElsewhere();
        ClipboardPictureGate gate(*model);
        model->copyImage();
        ASSERT_TRUE(gate.waitUntilHeld());
        if (!copiedBefore)
            pasteboard.copyFromElsewhere();
        const int count = pasteboard.changeCount();
        gate.open();
        finishTasks();
        EXPECT_EQ(pasteboard.writes().size(), copiedBefore ? 1u : 0u);
        EXPECT_EQ(pasteboard.changeCount() != count, copiedBefore);
        EXPECT_EQ(model->copyState(), copiedBefore ? CopyState::copied : CopyState::idle);
    }
}

// Left, then edited on coming back and closed before the first final copy lands: the first does
// not land over the promise, and the second, of the closed window, does.
TEST(EditorModelFinalCopy, AnOlderFinalCopyOfAClosedWindowDoesNotLand)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    auto model = fixture.makeModel();
    model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
    ClipboardPictureGate gate(*model);
    model->finalizeClipboard();
    ASSERT_TRUE(gate.waitUntilHeld());
    model->undo();
    const QImage shown = model->outputImage();
    gate.open();
    QThreadPool::globalInstance()->waitForDone(); // the first waits for the GUI thread to write
    model->finalizeClipboard();
    model.reset();
    finishTasks();
    ASSERT_EQ(pasteboard.writes().size(), 1u);
    EXPECT_EQ(decodedPng(pasteboard.writes()[0].png), shown);
    EXPECT_EQ(decodedPng(pasteboard.paste(QStringLiteral("image/png"))), shown);
}

// The window is closed and its model gone while its last picture is still being made: it lands
// then, and until it does, the promise the clipboard offers still delivers the picture.
TEST(EditorModelFinalCopy, LandsAfterTheWindowIsGone)
{
    EditorFixture fixture;
    MemoryPasteboard& pasteboard = fixture.pasteboard();
    auto model = fixture.makeModel();
    model->commitAnnotations({ box(Rect(0.2, 0.2, 0.3, 0.3)) });
    const QImage expected = model->outputImage();
    ClipboardPictureGate gate(*model);
    model->finalizeClipboard();
    ASSERT_TRUE(gate.waitUntilHeld());
    model.reset();
    ASSERT_TRUE(pasteboard.livePromise());
    EXPECT_EQ(decodedPng(pasteboard.paste(QStringLiteral("image/png"))), expected);
    EXPECT_TRUE(pasteboard.paste(QStringLiteral("image/tiff")));

    gate.open();
    finishTasks();
    ASSERT_EQ(pasteboard.writes().size(), 1u);
    EXPECT_EQ(decodedPng(pasteboard.writes()[0].png), expected);
    EXPECT_FALSE(pasteboard.livePromise()) << "the plain picture took its place";
}

TEST(EditorModelCopy, TheTextBeingTypedIsCopied)
{
    // A text mark opened for editing is hidden from every render while the draft is open; copies
    // must show it as it would be committed. Here the draft recolours it.
    EditorFixture fixture;
    const Annotation hello = textMark(QStringLiteral("Hello"), { 0.2, 0.3 });
    Annotation blueHello = hello;
    blueHello.color = AnnotationColor::blue;
    blueHello.textStyle = TextStyle {};

    const auto reference = fixture.makeModel();
    reference->commitAnnotations({ blueHello });
    const QImage expected = reference->outputImage();
    reference->commitAnnotations({});
    ASSERT_NE(reference->outputImage(), expected);

    for (const bool explicitCopy : { true, false }) {
        EditorFixture editing;
        const auto model = editing.makeModel();
        model->commitAnnotations({ hello });
        model->setTextDraft(TextDraft { .point = hello.frame.origin,
            .text = QStringLiteral("Hello\n\n"),
            .replacing = hello.id,
            .style = TextStyle {},
            .color = AnnotationColor::blue });
        if (explicitCopy)
            model->copyImage();
        else
            model->finalizeClipboard();
        finishTasks();
        ASSERT_EQ(editing.pasteboard().writes().size(), 1u) << explicitCopy;
        EXPECT_EQ(decodedPng(editing.pasteboard().writes()[0].png), expected) << explicitCopy;
        if (explicitCopy) {
            EXPECT_FALSE(model->textDraft()) << "the copy commits the draft";
            EXPECT_EQ(model->annotations(), std::vector { blueHello });
        } else {
            EXPECT_TRUE(model->textDraft()) << "the final copy leaves the draft open";
        }
    }
}

TEST(EditorModelCopy, MarksWithTheDraftCommitted)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(); // 400 × 250 points, no crop
    const Annotation hello = textMark(QStringLiteral("Hello"), { 0.2, 0.3 });
    model->commitAnnotations({ hello });
    EXPECT_EQ(model->marksWithDraftCommitted(), model->annotations());

    // A new text wraps at the room left to the right edge, at least 40 points.
    model->setTextDraft(TextDraft { .point = { 0.5, 0.1 }, .text = QStringLiteral("  New  ") });
    std::vector<Annotation> marks = model->marksWithDraftCommitted();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].text, QStringLiteral("New"));
    EXPECT_EQ(marks[1].wrapWidth, 190);
    EXPECT_EQ(marks[1].color, model->color());
    model->setTextDraft(TextDraft { .point = { 0.95, 0.1 }, .text = QStringLiteral("Edge") });
    EXPECT_EQ(model->marksWithDraftCommitted()[1].wrapWidth, 40);

    // Only spaces: nothing new, and an edited text is removed.
    model->setTextDraft(TextDraft { .point = { 0.5, 0.1 }, .text = QStringLiteral(" \n ") });
    EXPECT_EQ(model->marksWithDraftCommitted(), model->annotations());
    model->setTextDraft(TextDraft { .point = hello.frame.origin, .text = QStringLiteral(" "), .replacing = hello.id });
    EXPECT_TRUE(model->marksWithDraftCommitted().empty());

    // New words of an edited text wrap anew; the same words keep the old wrap width.
    model->setTextDraft(TextDraft { .point = hello.frame.origin, .text = QStringLiteral("Hi"), .replacing = hello.id });
    EXPECT_EQ(model->marksWithDraftCommitted()[0].wrapWidth, 400 - 80 - 10);
    model->setTextDraft(TextDraft { .point = hello.frame.origin, .text = QStringLiteral("Hello"), .replacing = hello.id });
    EXPECT_EQ(model->marksWithDraftCommitted()[0].wrapWidth, 300);
    EXPECT_EQ(model->marksWithDraftCommitted()[0].color, hello.color) << "no draft colour: the mark's own";
}

}
