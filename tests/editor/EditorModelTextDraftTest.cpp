/*
 * Drives an EditorModel through typing, editing, styling, highlighting and deleting texts, then
 * checks the marks, the selection and the undo stack it leaves behind. Words travel from a
 * TextDraft set on the model through commitTextDraft into an annotation, and editTextMark opens an
 * existing text as a draft again. The setup commit is itself an undo entry, so expected stack
 * sizes count it. Marks hold fractions of the shot while wrap widths and text bounds are in
 * points, which is why the tests share a shot of known size. Time moves only when a test advances
 * the fixture's clock, and that decides which quick changes merge into one undo step.
 */
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using namespace std::chrono_literals;
using K = AnnotationKind;

// A 1000 × 500 point shot without a crop.
CaptureSpec wideShot()
{
    CaptureSpec spec;
    // Twice the point size in both directions. The expected wrap widths and the 1000 and 500
    // passed to the hit tester are points, so changing these pixels means working all of those
    // numbers out again.
    spec.pixels = { 2000, 1000 };
    return spec;
}

// The frame is a bare origin with no size, the same shape the model gives a text it commits.
// Without a style argument the mark has no textStyle at all, which is a different state from
// carrying a default TextStyle, and several tests below rely on that difference.
Annotation textAt(Point origin, const QString& words, std::optional<TextStyle> style = std::nullopt)
{
    Annotation text = Annotation::make(K::text, Rect(origin, Size {}), AnnotationColor::red);
    text.text = words;
    text.textStyle = style;
    return text;
}

// Fields other than family and size keep their defaults, so comparing a mark's style with this
// result also checks that nothing else in the style was changed.
TextStyle styled(const char* family, double size)
{
    TextStyle style;
    style.family = QString::fromLatin1(family);
    style.size = size;
    return style;
}

TEST(EditorModelTextCommit, NewTextsAreTrimmedWrappedAndRecordedOnce)
{
    struct Case {
        const char* name;
        QString typed;
        Point point;
        // No value means the draft must vanish without leaving a mark or an undo entry.
        std::optional<QString> words;
        // The points between the text's left edge and the right edge of the shot, less 10. At x =
        // 0.5 that is 1000 - 500 - 10 = 490, and at x = 0.95 it is 1000 - 950 - 10 = 40.
        double wrapWidth;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "only spaces and line breaks", QStringLiteral("  \n\t \n"), { 0.5, 0.5 }, std::nullopt, 0 },
             { "trailing line breaks dropped, inner kept", QStringLiteral("First\nSecond\n\n"), { 0.5, 0.5 },
                 QStringLiteral("First\nSecond"), 490 },
             { "near the right edge", QStringLiteral("Edge"), { 0.95, 0.2 }, QStringLiteral("Edge"), 40 },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(wideShot());
        // Set before the commit because the draft below has no colour of its own, so the new text
        // has to take the model's current one.
        model->setColor(AnnotationColor::purple);
        model->setTextDraft(TextDraft { c.point, c.typed, std::nullopt, std::nullopt, styled("Inter", 20), std::nullopt, false });
        model->commitTextDraft(true);
        EXPECT_EQ(model->textDraft(), std::nullopt);
        if (!c.words) {
            EXPECT_TRUE(model->annotations().empty()) << c.name;
            EXPECT_TRUE(model->undoStack().empty()) << c.name;
            continue;
        }
        // An assertion that stops the test, since the next line reads the first mark and would run
        // past the end of an empty list.
        ASSERT_EQ(model->annotations().size(), 1u) << c.name;
        const Annotation& text = model->annotations()[0];
        EXPECT_EQ(text.text, c.words) << c.name;
        EXPECT_EQ(text.wrapWidth, c.wrapWidth) << c.name;
        // The frame stays without a size even though the text has been measured; the measured
        // width is kept in wrapWidth alone.
        EXPECT_EQ(text.frame, Rect(c.point, Size {})) << c.name;
        EXPECT_EQ(text.color, AnnotationColor::purple) << c.name;
        EXPECT_EQ(text.textStyle, styled("Inter", 20)) << c.name;
        EXPECT_EQ(text.onCanvas, std::nullopt) << c.name;
        EXPECT_EQ(model->selectedID(), text.id) << c.name;
        EXPECT_EQ(model->undoStack().size(), 1u) << c.name;
    }
}

TEST(EditorModelTextCommit, EditedTextsAreUpdatedRemovedOrLeftAsTheyWere)
{
    const TextStyle own = styled("Inter", 18);
    struct Case {
        const char* name;
        Annotation original;
        std::function<void(TextDraft&)> edit;
        // Entries added by the edit itself, without the one from the commit that puts the original
        // in place.
        int undoEntries;
        std::function<void(const std::vector<Annotation>&, const Annotation&)> check;
    };
    Annotation wrapped = textAt({ 0.2, 0.2 }, QStringLiteral("Words"), own);
    // A width the model would not measure here: from x = 0.2 it would get 1000 - 200 - 10 = 790. A
    // result of 123 therefore proves the old width was kept, and 790 proves it was measured again.
    wrapped.wrapWidth = 123;
    // Opening and closing an untouched text costs no undo step if it has a style. One without a
    // style does change, because the draft fills in the fallback style and the commit writes it
    // back. Changed words lead to a new measurement of the wrap width, while a change of style
    // alone does not.
    const std::vector<Case> cases {
        { "unchanged, with its own style", textAt({ 0.2, 0.2 }, QStringLiteral("Words"), own), [](TextDraft&) { }, 0,
            [](auto& marks, auto& original) { EXPECT_EQ(marks, std::vector<Annotation> { original }); } },
        { "unchanged, without a style: it now carries the fallback", textAt({ 0.2, 0.2 }, QStringLiteral("Words")),
            [](TextDraft&) { }, 1, [](auto& marks, auto&) { EXPECT_EQ(marks[0].textStyle, TextStyle {}); } },
        { "emptied: removed", textAt({ 0.2, 0.2 }, QStringLiteral("Words"), own),
            [](TextDraft& d) { d.text = QStringLiteral("   "); }, 1, [](auto& marks, auto&) { EXPECT_TRUE(marks.empty()); } },
        { "restyled: the wrap width stays", wrapped, [](TextDraft& d) { d.style.size = 30; }, 1,
            [](auto& marks, auto&) { EXPECT_EQ(marks[0].wrapWidth, 123); } },
        { "new words: the wrap width is measured again", wrapped, [](TextDraft& d) { d.text = QStringLiteral("More words"); },
            1, [](auto& marks, auto&) { EXPECT_EQ(marks[0].wrapWidth, 790); } },
    };
    for (const Case& c : cases) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(wideShot());
        model->commitAnnotations({ c.original });
        model->editTextMark(model->annotations()[0]);
        ASSERT_EQ(model->selectedID(), c.original.id);
        // While its draft is open the mark stays in annotations but is left out of shotMarks, so
        // the text is not there twice. Once the draft is committed the two lists agree again, as
        // checked further down.
        EXPECT_TRUE(model->shotMarks().empty()) << c.name;
        // A copy is edited and handed back through setTextDraft, so the model gets the whole
        // changed draft in one call.
        TextDraft draft = *model->textDraft();
        c.edit(draft);
        model->setTextDraft(draft);
        model->commitTextDraft(true);
        // Subtracts the setup commit. The cast to int keeps the sum signed, to match the type of
        // undoEntries.
        EXPECT_EQ(int(model->undoStack().size()) - 1, c.undoEntries) << c.name;
        c.check(model->annotations(), c.original);
        EXPECT_EQ(model->shotMarks(), model->annotations()) << c.name;
        // The text stays selected after its edit, but a text removed for being empty must not
        // leave its id behind as the selection.
        EXPECT_EQ(model->selectedID(), model->annotations().empty() ? std::nullopt : std::optional(c.original.id)) << c.name;
        if (model->annotations().empty()) {
            // Undo has to return the text with its first words, not the blank ones from the draft.
            model->undo();
            EXPECT_EQ(model->annotations(), std::vector<Annotation> { c.original }) << c.name;
        }
    }
}

// The words typed into a text that went meanwhile are not thrown away: they become a text of their
// own where the draft was; a draft emptied of words still leaves nothing.
TEST(EditorModelTextCommit, ADraftWhoseTextWentIsKeptAsANewText)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(wideShot());
    const Annotation text = textAt({ 0.2, 0.2 }, QStringLiteral("Words"));
    model->commitAnnotations({ text });
    model->editTextMark(text);
    TextDraft draft = *model->textDraft();
    draft.text = QStringLiteral("Typed words ");
    model->setTextDraft(draft);
    // Takes the text away under the open draft. setAnnotations adds no undo entry, so the two
    // entries expected below are the first commit and the commit of the draft.
    model->setAnnotations({});
    model->commitTextDraft(true);
    ASSERT_EQ(model->annotations().size(), 1u);
    const Annotation kept = model->annotations().front();
    EXPECT_EQ(kept.text, QStringLiteral("Typed words"));
    EXPECT_EQ(kept.frame.origin, text.frame.origin);
    // A new id shows that this is a new mark and not the old one brought back, although it stands
    // at the same origin.
    EXPECT_NE(kept.id, text.id);
    EXPECT_EQ(model->undoStack().size(), 2u);
    EXPECT_EQ(model->selectedID(), kept.id);

    model->editTextMark(kept);
    draft = *model->textDraft();
    draft.text = QStringLiteral("  ");
    model->setTextDraft(draft);
    // The same loss again, now with a draft of spaces only. With no words to rescue and no mark
    // left to remove, the commit changes nothing and the stack stays at two.
    model->setAnnotations({});
    model->commitTextDraft(true);
    EXPECT_TRUE(model->annotations().empty());
    EXPECT_EQ(model->undoStack().size(), 2u);
}

TEST(EditorModelTextStyle, SizesAreRoundedAndClampedAndTheStyleRemembered)
{
    // Sizes become whole numbers from 8 to 96. 7.4 would round to 7 and is raised to 8, 15.5
    // rounds up to 16, and 120 is lowered to 96. The draft and the remembered style must both hold
    // the corrected number.
    for (const auto& [given, stored] : std::initializer_list<std::pair<double, double>> { { 7.4, 8 }, { 15.5, 16 }, { 120, 96 } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(wideShot());
        model->setTextDraft(TextDraft { { 0.1, 0.1 }, QStringLiteral("Hi") });
        TextStyle style;
        style.size = given;
        model->setTextStyle(style);
        EXPECT_EQ(model->textDraft()->style.size, stored) << given;
        EXPECT_EQ(fixture.rememberedTextStyle().size, stored) << given;
    }
}

TEST(EditorModelTextStyle, TheCurrentStyleChangesNothing)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(wideShot());
    const Annotation text = textAt({ 0.2, 0.2 }, QStringLiteral("Words"), styled("Inter", 18));
    model->commitAnnotations({ text });
    model->setSelectedID(text.id);
    model->setTextStyle(styled("Inter", 18));
    EXPECT_EQ(model->undoStack().size(), 1u);
    // Setting the style a text already has must not write the preference either, so a choice that
    // changes nothing does not become the style remembered for later texts.
    EXPECT_FALSE(fixture.preferences().contains(QStringLiteral("textStyle")));
}

TEST(EditorModelTextStyle, QuickSizeChangesOfTheSelectedTextAreOneStep)
{
    struct Case {
        std::chrono::milliseconds apart;
        std::size_t entries;
    };
    // The first entry is the setup commit. Half a second apart, both sizes share one further
    // entry, making 2. At exactly 1 s the window is already over and the second size gets its own,
    // making 3.
    for (const Case& c : std::initializer_list<Case> { { 500ms, 2 }, { 1s, 3 } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(wideShot());
        const Annotation text = textAt({ 0.2, 0.2 }, QStringLiteral("Words"));
        model->commitAnnotations({ text });
        model->setSelectedID(text.id);
        model->setTextStyle(styled("SF Pro", 20));
        fixture.clock().advance(c.apart);
        model->setTextStyle(styled("SF Pro", 22));
        EXPECT_EQ(model->undoStack().size(), c.entries) << c.apart.count();
        EXPECT_EQ(model->annotations()[0].textStyle->size, 22);
    }
}

TEST(EditorModelTextStyle, WhatTheTextInspectorShows)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(wideShot());
    // Written to the preferences after the model was built, so the expectation below fails if the
    // model holds on to a style it read at construction.
    styled("Noto Serif", 30).save(fixture.preferences());
    const Annotation plain = textAt({ 0.2, 0.2 }, QStringLiteral("Words"));
    const Annotation frame = box(Rect(0.5, 0.5, 0.1, 0.1), AnnotationColor::green);
    model->commitAnnotations({ plain, frame });
    EXPECT_FALSE(model->isTextActive());
    EXPECT_EQ(model->currentTextStyle(), styled("Noto Serif", 30));
    model->setSelectedID(frame.id);
    EXPECT_FALSE(model->isTextActive());
    EXPECT_EQ(model->textColor(), AnnotationColor::green);
    // With a box selected there is no text to delete, so the call must leave both marks in place.
    model->deleteText();
    EXPECT_EQ(model->annotations().size(), 2u);
    model->setSelectedID(plain.id);
    EXPECT_TRUE(model->isTextActive());
    EXPECT_EQ(model->currentTextStyle(), TextStyle {}); // the fallback, not the remembered style
    model->editTextMark(plain);
    EXPECT_EQ(model->draftColor(), AnnotationColor::red);
    TextDraft draft = *model->textDraft();
    // Without a colour in the draft, draftColor has to look further, first at the mark being
    // edited.
    draft.color.reset();
    model->setTextDraft(draft);
    EXPECT_EQ(model->draftColor(), AnnotationColor::red); // the edited mark's colour
    // Deletes the text whose draft is open, and clears the selection along with it.
    model->deleteText();
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { frame });
    EXPECT_EQ(model->selectedID(), std::nullopt);
}

TEST(EditorModelTextHighlights, AddingAndRemovingAHighlight)
{
    struct Case {
        AnnotationColor current;
        std::optional<QString> hex;
        // The highlight takes the current colour, except that white becomes yellow. A custom hex
        // is copied next to the palette colour and does not replace it.
        AnnotationColor highlight;
    };
    for (const Case& c : std::initializer_list<Case> { { AnnotationColor::white, std::nullopt, AnnotationColor::yellow },
             { AnnotationColor::red, std::nullopt, AnnotationColor::red },
             { AnnotationColor::blue, QStringLiteral("#00FF00"), AnnotationColor::blue } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(wideShot());
        const Annotation other = box(Rect(0.5, 0.5, 0.1, 0.1));
        const Annotation text = textAt({ 0.2, 0.2 }, QStringLiteral("Words"));
        model->commitAnnotations({ other, text });
        model->setColor(c.current);
        model->setCustomColorHex(c.hex);
        model->toggleTextHighlight(text.id);
        ASSERT_EQ(model->annotations().size(), 3u);
        // The highlight goes in directly before its text, so the order becomes other, highlight,
        // text.
        const Annotation& highlight = model->annotations()[1];
        EXPECT_EQ(highlight.kind, K::highlight);
        EXPECT_EQ(highlight.attachedTo, text.id);
        EXPECT_EQ(highlight.color, c.highlight);
        EXPECT_EQ(highlight.colorHex, c.hex);
        EXPECT_EQ(highlight.frame, AnnotationHitTester::bounds(text, 1000, 500));
        EXPECT_EQ(model->highlightMark(text.id), highlight);
        EXPECT_EQ(model->selectedID(), text.id);
        // Clearing the selection first proves that the removing toggle selects the text again by
        // itself.
        model->setSelectedID(std::nullopt);
        model->toggleTextHighlight(text.id);
        EXPECT_EQ(model->annotations(), (std::vector<Annotation> { other, text }));
        // The setup commit, the added highlight and its removal are one entry apiece. The toggle
        // on the box further down must not add a mark or move the selection.
        EXPECT_EQ(model->undoStack().size(), 3u);
        EXPECT_EQ(model->selectedID(), text.id);
        model->setSelectedID(other.id);
        model->toggleTextHighlight(other.id);
        EXPECT_EQ(model->annotations().size(), 2u);
        EXPECT_EQ(model->selectedID(), other.id);
    }
}

TEST(EditorModelTextHighlights, ColoursOfTheSelectedTextsHighlight)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(wideShot());
    const Annotation text = textAt({ 0.2, 0.2 }, QStringLiteral("Words"));
    model->commitAnnotations({ text });
    model->setCustomColorHex(QStringLiteral("#ABCDEF"));
    // setColor leaves the custom hex standing, so the highlight starts out with green and #ABCDEF
    // together.
    model->setColor(AnnotationColor::green);
    model->toggleTextHighlight(text.id);
    const std::size_t entries = model->undoStack().size();
    model->setHighlightColor(AnnotationColor::green); // the same swatch: the hex goes
    EXPECT_EQ(model->highlightMark(text.id)->colorHex, std::nullopt);
    // Repeats a colour that is now fully in place, so the two calls add one entry between them.
    model->setHighlightColor(AnnotationColor::green);
    EXPECT_EQ(model->undoStack().size(), entries + 1);

    // No time has passed since the palette change, yet this starts a step of its own. The two
    // colours after it follow at 300 ms intervals and merge into it, which gives entries + 2.
    model->setHighlightCustomColor(Color { 1, 0, 0 });
    fixture.clock().advance(300ms);
    model->setHighlightCustomColor(Color { 0, 1, 0 });
    fixture.clock().advance(300ms);
    model->setHighlightCustomColor(Color { 0, 0, 1 });
    EXPECT_EQ(model->undoStack().size(), entries + 2);
    EXPECT_EQ(model->highlightMark(text.id)->colorHex, QStringLiteral("#0000FF"));
    // A text style change in between starts another step.
    model->setTextStyle(styled("Inter", 22));
    fixture.clock().advance(100ms);
    // Only 100 ms have gone by, but the text style took entry 3 and broke the run, so this colour
    // becomes entry 4.
    model->setHighlightCustomColor(Color { 1, 1, 0 });
    EXPECT_EQ(model->undoStack().size(), entries + 4);
}

TEST(EditorModelTextHighlights, AHighlightFollowsItsTextAndGoesWithIt)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(wideShot());
    const Annotation text = textAt({ 0.2, 0.2 }, QStringLiteral("Words"));
    const Annotation free = Annotation::make(K::highlight, Rect(0.6, 0.6, 0.1, 0.05), AnnotationColor::yellow);
    Annotation dangling = free;
    // The copy would otherwise share its id with the free highlight. Its attachedTo names a text
    // that does not exist, and hostMark must then return the highlight itself, as it does for one
    // without attachment.
    dangling.id = QUuid::createUuid();
    dangling.attachedTo = QUuid::createUuid();
    model->commitAnnotations({ text, free });
    model->toggleTextHighlight(text.id);
    const Annotation highlight = *model->highlightMark(text.id);
    EXPECT_EQ(model->hostMark(highlight).id, text.id);
    EXPECT_EQ(model->hostMark(free), free);
    EXPECT_EQ(model->hostMark(dangling), dangling);

    Annotation moved = text.offsetBy(0.1, 0.2);
    moved.rotation = 15;
    // The highlight is handed in with its old frame, at index 0 because it was inserted before its
    // text. The commit itself must bring its frame and rotation in line with the moved text.
    model->commitAnnotations(std::vector<Annotation> { model->annotations()[0], moved, free });
    const Annotation follows = *model->highlightMark(text.id);
    EXPECT_EQ(follows.frame, AnnotationHitTester::bounds(moved, 1000, 500));
    EXPECT_EQ(follows.rotation, 15);

    // Removing the text removes its highlight in the same step; undo brings both back.
    model->setSelectedID(text.id);
    model->deleteText();
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { free });
    model->undo();
    EXPECT_EQ(model->annotations().size(), 3u);
    EXPECT_EQ(model->highlightMark(text.id), follows);
}

}

}
