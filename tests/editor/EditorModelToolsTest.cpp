/*
 * Checks how a choice of tool, colour, weight, arrow shape or picture acts on the model, on the
 * selected mark and on the stored preferences. Most tests commit and select a mark, make one
 * choice and then look the mark up again by id, because the choice changes the model's mark and
 * not the test's copy. Undo counts tell a real change from a repeated one. A choice that does not
 * suit the selected mark must leave that mark alone.
 */
#include "model/HexColor.h"
#include "support/EditorFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;
using C = AnnotationColor;

Annotation markOf(K kind, Rect frame = Rect(0.2, 0.2, 0.2, 0.2), C color = C::blue)
{
    Annotation mark = Annotation::make(kind, frame, color);
    // An arrow gets its two end points, running from the frame's origin to the opposite corner.
    // Two points make it straight, which the test of curved arrows starts from.
    if (kind == K::arrow)
        mark.points = std::vector<Point> { frame.origin, { frame.maxX(), frame.maxY() } };
    if (kind == K::text)
        mark.text = QStringLiteral("words");
    return mark;
}

class Tools : public testing::Test {
protected:
    // The mark, committed and selected.
    Annotation selectMark(const Annotation& mark)
    {
        // commitAnnotations replaces the whole list, so the new mark is added to a copy of the
        // current marks. Passing it alone would remove marks selected earlier in the same test.
        std::vector<Annotation> marks = model->annotations();
        marks.push_back(mark);
        model->commitAnnotations(marks);
        model->setSelectedID(mark.id);
        return mark;
    }
    // Returns the model's present version of a mark, found by id. If the mark is gone the result
    // is a default Annotation, so a comparison fails instead of reading past the list.
    Annotation current(const Annotation& mark) const
    {
        for (const Annotation& m : model->annotations())
            if (m.id == mark.id)
                return m;
        return {};
    }

    // Must stay declared before the model: members are built in this order and destroyed in
    // reverse, so the fixture that makes the model exists first and outlives it.
    EditorFixture fixture;
    std::unique_ptr<EditorModel> model = fixture.makeModel(CaptureSpec {}, withBackground(false));
};

}

TEST_F(Tools, ATurnToAToolSetsItsColourUntilOneIsPicked)
{
    struct Case {
        std::optional<K> tool;
        C color;
    };
    // The turns run one after another on the same model. The magnifier brings sky, while the box
    // and no tool bring blue, and the last turn shows that sky returns after blue.
    for (const auto& [tool, color] : std::initializer_list<Case> {
             { K::magnifier, C::sky }, { K::box, C::blue }, { std::nullopt, C::blue }, { K::magnifier, C::sky } }) {
        model->setTool(tool);
        EXPECT_EQ(model->color(), color);
    }
    // From here on the colour is the user's own, and even the magnifier no longer brings its sky.
    model->pickColor(C::red);
    for (const std::optional<K> tool : { std::optional(K::box), std::optional(K::magnifier), std::optional<K>() }) {
        model->setTool(tool);
        EXPECT_EQ(model->color(), C::red);
    }

    // A custom colour survives every turn; a palette pick clears it.
    model->pickCustomColor(Color { 0.2, 0.4, 0.6 });
    model->setTool(K::arrow);
    // The channels are scaled to 255: 0.2 gives 51 or 33 in hex, 0.4 gives 102 or 66, and 0.6
    // gives 153 or 99.
    EXPECT_EQ(model->customColorHex(), QStringLiteral("#336699"));
    EXPECT_EQ(model->currentColor(), *fromHex(u"#336699"));
    model->pickColor(C::green);
    EXPECT_FALSE(model->customColorHex());
    EXPECT_EQ(model->currentColor(), paletteColor(C::green));
}

TEST_F(Tools, ATurnEndsTheDraftAndDropsTheSelections)
{
    const Annotation box = selectMark(markOf(K::box));
    model->setTool(K::arrow);
    EXPECT_FALSE(model->selectedID());
    // An open draft with words must not be lost when the tool changes. The turn commits it as a
    // text, which ends up last in the list.
    model->setTextDraft(TextDraft { .point = { 0.5, 0.5 }, .text = QStringLiteral("typed") });
    model->setTool(K::box);
    EXPECT_FALSE(model->textDraft());
    EXPECT_EQ(model->annotations().back().kind, K::text);
    model->setSelectedID(box.id);
    model->setTool(K::box); // the same tool: nothing
    EXPECT_EQ(model->selectedID(), box.id);
}

TEST_F(Tools, APaletteOrCustomPickRestylesTheSelection)
{
    struct Case {
        const char* name;
        Annotation mark;
        std::function<void(EditorModel&)> pick;
        std::size_t entries; // added to the undo stack
        C color;
        std::optional<QString> hex;
    };
    Annotation hexBox = markOf(K::box, Rect(0.1, 0.1, 0.1, 0.1), C::red);
    // The hex lies over the palette red, so picking red again is a real change: the colour stays
    // the same but the hex goes, at the cost of one undo entry.
    hexBox.colorHex = QStringLiteral("#112233");
    Annotation hexText = markOf(K::text, Rect(0.5, 0.5, 0, 0), C::red);
    hexText.textStyle = TextStyle {};
    hexText.textStyle->colorHex = QStringLiteral("#445566");
    // Picking what a mark already shows adds no entry. A custom colour is stored in colorHex and
    // leaves the palette colour beneath it, so the blue box stays C::blue with #FF0000 on top. The
    // spotlight keeps its black whatever is picked.
    const Case cases[] {
        { "the colour a box has already", markOf(K::box, Rect(0.1, 0.1, 0.1, 0.1), C::red),
            [](EditorModel& m) { m.pickColor(C::red); }, 0, C::red, std::nullopt },
        { "the same palette colour over a custom one", hexBox, [](EditorModel& m) { m.pickColor(C::red); }, 1, C::red,
            std::nullopt },
        { "another palette colour", markOf(K::circle), [](EditorModel& m) { m.pickColor(C::orange); }, 1, C::orange,
            std::nullopt },
        { "a spotlight has no colour", markOf(K::spotlight, Rect(0.1, 0.1, 0.1, 0.1), C::black),
            [](EditorModel& m) { m.pickColor(C::orange); }, 0, C::black, std::nullopt },
        { "a custom colour on a box", markOf(K::box), [](EditorModel& m) { m.pickCustomColor(Color { 1, 0, 0 }); }, 1,
            C::blue, QStringLiteral("#FF0000") },
        { "a custom colour a box has already", hexBox, [](EditorModel& m) { m.pickCustomColor(*fromHex(u"#112233")); },
            0, C::red, QStringLiteral("#112233") },
    };
    for (const Case& c : cases) {
        // Every case gets its own fixture and model, so no undo entries or selection carry over
        // between cases, and the shared model stays untouched for the text checks after the loop.
        EditorFixture own;
        auto fresh = own.makeModel(CaptureSpec {}, withBackground(false));
        fresh->commitAnnotations({ c.mark });
        fresh->setSelectedID(c.mark.id);
        c.pick(*fresh);
        // The 1 is the commit that puts the mark in place.
        EXPECT_EQ(fresh->undoStack().size(), 1 + c.entries) << c.name;
        EXPECT_EQ(fresh->annotations().front().color, c.color) << c.name;
        EXPECT_EQ(fresh->annotations().front().colorHex, c.hex) << c.name;
    }

    // A text's custom colour lives in its style: a palette pick clears it and remembers the style.
    selectMark(hexText);
    model->pickColor(C::green);
    EXPECT_EQ(current(hexText).color, C::green);
    EXPECT_FALSE(current(hexText).textStyle->colorHex);
    EXPECT_FALSE(fixture.rememberedTextStyle().colorHex);
    fixture.clock().advance(std::chrono::seconds(1));
    model->pickCustomColor(Color { 0, 0, 1 });
    EXPECT_EQ(current(hexText).textStyle->colorHex, QStringLiteral("#0000FF"));
    // The hex must be in the text's style alone; the mark's own colorHex stays empty.
    EXPECT_FALSE(current(hexText).colorHex);
    EXPECT_EQ(fixture.rememberedTextStyle().colorHex, QStringLiteral("#0000FF"));
}

TEST_F(Tools, APickWithADraftOpenChangesTheDraftAndTheRememberedStyleOnly)
{
    model->setTextDraft(TextDraft { .point = { 0.5, 0.5 }, .text = QStringLiteral("typing") });
    model->pickColor(C::purple);
    EXPECT_EQ(model->textDraft()->color, C::purple);
    // The pick changes the draft without an undo entry; that comes when the draft is committed.
    EXPECT_TRUE(model->undoStack().empty());
    model->pickCustomColor(Color { 0, 1, 0 });
    EXPECT_EQ(model->textDraft()->style.colorHex, QStringLiteral("#00FF00"));
    EXPECT_EQ(fixture.rememberedTextStyle().colorHex, QStringLiteral("#00FF00"));
    model->pickColor(C::red);
    EXPECT_FALSE(model->textDraft()->style.colorHex);
    EXPECT_FALSE(fixture.rememberedTextStyle().colorHex);
    EXPECT_TRUE(model->undoStack().empty());
}

TEST_F(Tools, QuickCustomPicksOfOneMarkAreOneStep)
{
    const Annotation a = selectMark(markOf(K::box, Rect(0.1, 0.1, 0.1, 0.1), C::red));
    const std::size_t start = model->undoStack().size();
    // The picks follow each other after 300 ms, so they share one entry, and a single undo goes
    // back to before the first of them, with no hex at all.
    for (const char* hex : { "#110000", "#220000", "#330000" }) {
        model->pickCustomColor(*fromHex(QString::fromLatin1(hex)));
        fixture.clock().advance(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(model->undoStack().size(), start + 1);
    model->undo();
    EXPECT_EQ(current(a).colorHex, std::nullopt);
    EXPECT_EQ(current(a).color, C::red);

    model->setSelectedID(a.id);
    // Just 300 ms have passed since #330000, but undo has taken that run's entry away, so this
    // pick records a new one. The next comes a full second later and makes it start + 2.
    model->pickCustomColor(*fromHex(u"#440000"));
    fixture.clock().advance(std::chrono::seconds(1));
    model->pickCustomColor(*fromHex(u"#550000"));
    EXPECT_EQ(model->undoStack().size(), start + 2) << "1 s apart";

    const Annotation b = selectMark(markOf(K::box, Rect(0.5, 0.5, 0.1, 0.1)));
    const std::size_t before = model->undoStack().size();
    model->setSelectedID(a.id);
    model->pickCustomColor(*fromHex(u"#660000"));
    fixture.clock().advance(std::chrono::milliseconds(300));
    model->setSelectedID(b.id);
    // The same hex within the time window, but on another mark. A run belongs to one mark, so both
    // picks are recorded.
    model->pickCustomColor(*fromHex(u"#660000"));
    EXPECT_EQ(model->undoStack().size(), before + 2) << "two marks";
}

TEST_F(Tools, TheWeightAndTheArrowShapeApplyToTheirMarksOnly)
{
    const Annotation arrow = selectMark(markOf(K::arrow));
    std::size_t entries = model->undoStack().size();
    // A mark without a stored weight already counts as medium, so this must not create a step.
    model->setWeight(StrokeWeight::medium);
    EXPECT_EQ(model->undoStack().size(), entries) << "no weight is medium";
    model->setWeight(StrokeWeight::large);
    EXPECT_EQ(current(arrow).weight, StrokeWeight::large);
    EXPECT_EQ(model->undoStack().size(), ++entries);
    model->setWeight(StrokeWeight::large);
    EXPECT_EQ(model->undoStack().size(), entries);

    const Annotation text = selectMark(markOf(K::text, Rect(0.6, 0.6, 0, 0)));
    entries = model->undoStack().size();
    // A text takes no weight. The choice is still kept by the model for later, without touching
    // the text or the undo stack.
    model->setWeight(StrokeWeight::small);
    EXPECT_EQ(model->weight(), StrokeWeight::small);
    EXPECT_EQ(current(text), text);
    EXPECT_EQ(model->undoStack().size(), entries);

    model->setSelectedID(arrow.id);
    model->setCurvedArrows(true);
    // Curving a straight arrow adds a third point between its two ends.
    EXPECT_EQ(current(arrow).points->size(), 3u);
    EXPECT_EQ(model->undoStack().size(), entries + 1);
    EXPECT_EQ(fixture.preferences().boolValue(QStringLiteral("curvedArrows")), true);
    model->setCurvedArrows(true);
    EXPECT_EQ(model->undoStack().size(), entries + 1) << "already curved: only stored";
}

TEST_F(Tools, TheInspectorSwitchIsWrittenEveryTime)
{
    // Changes the stored value without telling the model, which still says true. Setting the model
    // to its own value must then write true again, so the setter may not return early when nothing
    // changed.
    fixture.preferences().setBool(QStringLiteral("showsInspector"), false);
    model->setShowsInspector(model->showsInspector());
    EXPECT_EQ(fixture.preferences().boolValue(QStringLiteral("showsInspector")), true);
    model->setShowsInspector(false);
    EXPECT_EQ(fixture.preferences().boolValue(QStringLiteral("showsInspector")), false);
}

TEST_F(Tools, AddImagePlacesTheChosenPicturesAndBeepsWhenNoneReads)
{
    QTemporaryDir folder;
    // An empty list stands for a cancelled chooser, which is no failure and must stay silent.
    fixture.dialogs().chosenFiles = {};
    model->addImage();
    EXPECT_EQ(fixture.dialogs().beeps, 0) << "cancelled";
    ASSERT_EQ(fixture.dialogs().choosers.size(), 1u);
    EXPECT_EQ(fixture.dialogs().choosers[0].title, QStringLiteral("Choose pictures to place on the screenshot"));
    EXPECT_TRUE(fixture.dialogs().choosers[0].several);

    fixture.dialogs().chosenFiles = { folder.filePath(QStringLiteral("missing.png")) };
    model->addImage();
    // Loading ends after addImage returns, so the beep and the new marks can be checked only once
    // the loads are finished.
    finishPictureLoads();
    EXPECT_EQ(fixture.dialogs().beeps, 1);

    const QString picture = folder.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(filledPicture(40, 20).save(picture));
    // The same file chosen twice gives two marks. The beep count stays at 1 because these pictures
    // could be read.
    fixture.dialogs().chosenFiles = { picture, picture };
    model->addImage();
    finishPictureLoads();
    EXPECT_EQ(model->imageMarkCount(), 2);
    EXPECT_EQ(fixture.dialogs().beeps, 1);
}

}
