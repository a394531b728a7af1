/*
 * Checks the history of an EditorModel: what becomes a step, what merges into the step before, and
 * what undo and redo restore. A commit puts the previous list of marks on the undo stack. Undo and
 * redo move such lists between two stacks, and a new edit empties the redo stack. Style edits of
 * one mark in quick succession share a step, measured by the fixture's clock. A text draft that is
 * still open is committed before an undo but stays open during a redo.
 */
#include "support/EditorFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using namespace std::chrono_literals;

// The remainder keeps x below 0.5 for long lists: box 49 lies at 0.49 and box 50 starts again at
// 0, so the frames stay within the shot.
std::vector<Annotation> boxes(int count)
{
    std::vector<Annotation> marks;
    for (int i = 0; i < count; ++i)
        marks.push_back(box(Rect(0.01 * (i % 50), 0.2, 0.1, 0.1)));
    return marks;
}

TEST(EditorModelUndo, KeepsTheNewest200Snapshots)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    // Commit i stores the list before it, so the 201 commits store lists of 0 to 200 boxes. That
    // is one more than the limit, and the empty list, being the oldest, is dropped.
    for (int i = 1; i <= 201; ++i)
        model->commitAnnotations(boxes(i));
    ASSERT_EQ(model->undoStack().size(), 200u);
    // The very first, empty state is gone: the oldest left is the one with a single box.
    EXPECT_EQ(model->undoStack().front().size(), 1u);
    while (!model->undoStack().empty())
        model->undo();
    // Undoing everything ends at one box and not at an empty shot, because the state before it is
    // no longer kept.
    EXPECT_EQ(model->annotations().size(), 1u);
    EXPECT_EQ(model->redoStack().size(), 200u);
}

TEST(EditorModelUndo, UndoAndRedoStepThroughCommits)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const std::vector<Annotation> two = boxes(2);
    model->commitAnnotations({ two[0] });
    model->commitAnnotations(two);
    model->undo();
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { two[0] });
    model->undo();
    EXPECT_TRUE(model->annotations().empty());
    model->undo(); // nothing left: nothing happens
    EXPECT_TRUE(model->annotations().empty());
    model->redo();
    model->redo();
    EXPECT_EQ(model->annotations(), two);
    // With the redo stack empty this must leave the marks as they are, just as the surplus undo
    // did.
    model->redo();
    EXPECT_EQ(model->annotations(), two);
}

TEST(EditorModelUndo, EveryNewEditAfterAnUndoEmptiesRedo)
{
    const Annotation target = box(Rect(0.1, 0.1, 0.2, 0.2));
    Annotation restyled = target;
    restyled.colorHex = QStringLiteral("#112233");
    Annotation restyledAgain = target;
    restyledAgain.colorHex = QStringLiteral("#445566");
    struct Case {
        const char* name;
        std::function<void(EditorModel&)> edit;
    };
    // The lambdas hold the marks by reference, which works because they are called within this
    // test, while target and restyledAgain still exist.
    const std::initializer_list<Case> cases {
        { "commit", [&](EditorModel& m) { m.commitAnnotations({ target, box(Rect(0.5, 0.5, 0.1, 0.1)) }); } },
        // Within the run of the style edit before the undo, so it merges into that run.
        { "coalesced style edit", [&](EditorModel& m) { m.recordStyleEdit({ restyledAgain }, target.id); } },
    };
    for (const Case& c : cases) {
        EditorFixture fixture;
        const auto model = fixture.makeModel();
        model->commitAnnotations({ target });
        // Starts a style run on the target. The clock is not advanced in this test, so the run's
        // time window is still open when the second case edits the same mark.
        model->recordStyleEdit({ restyled }, target.id);
        model->commitAnnotations({ restyled, box(Rect(0.7, 0.7, 0.1, 0.1)) });
        // Undoes the commit of the second box, so the marks are the restyled target and redo has
        // one entry to lose.
        model->undo();
        // The undo left the style run's before-state on top of the undo stack.
        ASSERT_EQ(model->redoStack().size(), 1u) << c.name;
        // A merged edit adds no undo entry, so emptying redo must not depend on whether an entry
        // was added.
        c.edit(*model);
        EXPECT_TRUE(model->redoStack().empty()) << c.name;
        const std::vector<Annotation> afterEdit = model->annotations();
        model->redo();
        EXPECT_EQ(model->annotations(), afterEdit) << c.name << ": redo must not throw the edit away";
    }
}

TEST(EditorModelUndo, RemovingAnUnknownMarkIsAStepThatChangesNothing)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const std::vector<Annotation> three = boxes(3);
    model->commitAnnotations(three);
    // No mark has this new id. The removal is still recorded, with a stored state equal to the
    // current one, so the undo below uses up that entry without a visible change.
    model->removeMark(QUuid::createUuid());
    EXPECT_EQ(model->undoStack().size(), 2u);
    EXPECT_EQ(model->annotations(), three);
    model->undo();
    EXPECT_EQ(model->annotations(), three);
}

TEST(EditorModelUndo, LeavesSelectionAndSettingsAloneAndCommitsTheDraftFirst)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const std::vector<Annotation> marks = boxes(2);
    model->commitAnnotations(marks);
    model->commitAnnotations({ marks[0] });
    FrameStyle style;
    style.padding = FrameStyle::Padding::small;
    model->setStyle(style);
    model->setColor(AnnotationColor::green);
    // This mark is not in the list at the moment, as the second commit left it out. The selection
    // has to survive undo and redo all the same, including while its mark is missing.
    model->setSelectedID(marks[1].id);
    model->undo();
    model->redo();
    model->undo();
    EXPECT_EQ(model->annotations(), marks);
    EXPECT_EQ(model->selectedID(), marks[1].id);
    EXPECT_EQ(model->style(), style);
    EXPECT_EQ(model->color(), AnnotationColor::green);

    // What is being typed is an edit of its own: undone first, brought back by redo.
    TextDraft draft;
    draft.text = QStringLiteral("Hello");
    model->setTextDraft(draft);
    // The draft is first committed as a text and that commit is then undone. The draft is gone and
    // the marks are as before, and the text waits on the redo stack.
    model->undo();
    EXPECT_FALSE(model->textDraft());
    EXPECT_EQ(model->annotations(), marks);
    model->redo();
    ASSERT_EQ(model->annotations().size(), 3u);
    EXPECT_EQ(model->annotations().back().text, QStringLiteral("Hello"));
    EXPECT_EQ(model->style(), style);
}

// Redo pressed while a text is typed redoes the step beneath the draft, which stays open with its
// words; finishing it then applies them to the marks as redone, as one more step.
TEST(EditorModelUndo, RedoGoesOnBeneathTheTextBeingTyped)
{
    Annotation hello = Annotation::make(AnnotationKind::text, Rect(Point { 0.2, 0.3 }, Size {}), AnnotationColor::red);
    hello.text = QStringLiteral("Hello");
    hello.textStyle = TextStyle {};
    const Annotation other = box(Rect(0.5, 0.5, 0.2, 0.2));
    // A copy keeps the id of the original, so the model sees the same text in a new place and
    // colour and not a second text.
    Annotation movedBlue = hello;
    movedBlue.frame = Rect(Point { 0.4, 0.5 }, Size {});
    movedBlue.color = AnnotationColor::blue;
    const QString retyped = QStringLiteral("Hello there"), typed = QStringLiteral("New words");
    struct Case {
        const char* name;
        std::vector<Annotation> redone; // the step undone before the draft was opened
        bool reedit;                    // else a new text
        std::vector<QString> finished;  // the texts of the marks once the draft is finished
    };
    // If the redone step removes the text being edited, the typed words become a text of their
    // own. If it moves or recolours that text, place and colour come from the step and the words
    // from the draft. The empty strings in the expected lists stand for the box, which has no
    // text.
    for (const Case& c : std::initializer_list<Case> {
             { "a re-edit, the step elsewhere", { hello, other }, true, { retyped, {} } },
             { "a re-edit of the text the step removes", {}, true, { retyped } },
             { "a re-edit of the text the step moves and recolours", { movedBlue }, true, { retyped } },
             { "a new text", { hello, other }, false, { hello.text.value(), {}, typed } },
         }) {
        SCOPED_TRACE(c.name);
        EditorFixture fixture;
        const auto model = fixture.makeModel();
        model->commitAnnotations({ hello });
        model->commitAnnotations(c.redone);
        // Leaves hello as the one mark and the wanted step on the redo stack, ready for the draft
        // to be opened over it.
        model->undo();
        if (c.reedit) {
            model->editTextMark(hello);
            TextDraft draft = *model->textDraft();
            draft.text = retyped;
            model->setTextDraft(draft);
        } else {
            model->setTextDraft(TextDraft { .point = { 0.6, 0.1 }, .text = typed });
        }
        const QString words = model->textDraft()->text;
        // Taken while the draft is open, so that the redo can be seen to add exactly one entry,
        // the redone step, and nothing for the draft.
        const std::size_t entries = model->undoStack().size();

        model->redo();
        ASSERT_TRUE(model->textDraft()) << "still open";
        EXPECT_EQ(model->textDraft()->text, words) << "with its words";
        EXPECT_EQ(model->annotations(), c.redone) << "the step redone";
        EXPECT_TRUE(model->redoStack().empty());
        EXPECT_EQ(model->undoStack().size(), entries + 1);

        model->commitTextDraft(true);
        std::vector<QString> texts;
        for (const Annotation& mark : model->annotations())
            texts.push_back(mark.text.value_or(QString()));
        EXPECT_EQ(texts, c.finished);
        // The redone step's look and place of the text stay once its words are applied.
        for (const Annotation& redone : c.redone) {
            const auto found = std::ranges::find(model->annotations(), redone.id, &Annotation::id);
            ASSERT_NE(found, model->annotations().end());
            EXPECT_EQ(found->color, redone.color);
            EXPECT_EQ(found->frame.origin, redone.frame.origin);
        }
        // The first undo takes back just the words and the second takes back the redone step, so
        // finishing the draft did not merge with it.
        model->undo();
        EXPECT_EQ(model->annotations(), c.redone) << "the words were a step of their own";
        model->undo();
        EXPECT_EQ(model->annotations(), std::vector { hello });
    }
}

TEST(EditorModelUndo, RenumbersStepsInListOrder)
{
    const std::vector<Annotation> marks { step({ 0.1, 0.1 }), box(Rect(0.2, 0.2, 0.1, 0.1)), step({ 0.3, 0.3 }),
        step({ 0.4, 0.4 }) };
    // Only steps are counted. The box at index 1 takes no number and stays as it is, so the steps
    // around it become 1, 2 and 3.
    const std::vector<Annotation> numbered = EditorModel::renumberSteps(marks);
    ASSERT_EQ(numbered.size(), 4u);
    EXPECT_EQ(numbered[0].number, 1);
    EXPECT_EQ(numbered[1], marks[1]);
    EXPECT_EQ(numbered[2].number, 2);
    EXPECT_EQ(numbered[3].number, 3);
    EXPECT_TRUE(EditorModel::renumberSteps({}).empty());

    EditorFixture fixture;
    const auto model = fixture.makeModel();
    // The commit gets the marks as they were before numbering, which shows that it renumbers by
    // itself and callers need not do so first.
    model->commitAnnotations(marks);
    EXPECT_EQ(model->annotations(), numbered);
}

TEST(EditorModelUndo, QuickStyleEditsOfOneMarkAreOneStep)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const Annotation a = box(Rect(0.1, 0.1, 0.2, 0.2));
    const Annotation b = box(Rect(0.5, 0.5, 0.2, 0.2));
    model->commitAnnotations({ a, b });
    // Starts from the untouched a and b on every call, so a null pointer means that mark has no
    // hex, whatever an earlier edit gave it.
    const auto withHex = [&](const char* hexA, const char* hexB) {
        Annotation x = a, y = b;
        if (hexA)
            x.colorHex = QString::fromLatin1(hexA);
        if (hexB)
            y.colorHex = QString::fromLatin1(hexB);
        return std::vector<Annotation> { x, y };
    };
    model->recordStyleEdit(withHex("#000001", nullptr), a.id);
    fixture.clock().advance(500ms);
    model->recordStyleEdit(withHex("#000002", nullptr), a.id);
    fixture.clock().advance(700ms); // each edit restarts the window
    // This comes 1200 ms after the first edit but 700 ms after the one before it. The gap between
    // neighbours is what counts, so the three edits share one entry beside the setup commit.
    model->recordStyleEdit(withHex("#000003", nullptr), a.id);
    EXPECT_EQ(model->undoStack().size(), 2u);
    fixture.clock().advance(1s);
    model->recordStyleEdit(withHex("#000004", nullptr), a.id);
    EXPECT_EQ(model->undoStack().size(), 3u);
    model->recordStyleEdit(withHex("#000004", "#000005"), b.id); // another mark
    EXPECT_EQ(model->undoStack().size(), 4u);
    model->undo();
    model->undo();
    // The two undos take back the edit of b and then #000004. What shows is #000003, the last
    // colour of the merged run; its first two colours cannot be reached.
    EXPECT_EQ(model->annotations(), withHex("#000003", nullptr));
    model->undo();
    EXPECT_EQ(model->annotations(), (std::vector<Annotation> { a, b }));
}

}

}
