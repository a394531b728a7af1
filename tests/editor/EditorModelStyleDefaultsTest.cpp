/*
 * Checks how edits to the magnifier and pop-out styles take effect and are remembered. An edit
 * changes the model's default at once and, when a mark of the same kind is selected, restyles that
 * mark as an undoable step. Writing to the preferences waits until edits have paused for
 * styleDefaultsSaveDelay, or happens when the model is destroyed. The tests move the fixture's
 * clock by hand to pass that pause. The last test opens a second model on the same fixture and
 * expects it to start from edits still waiting in the first.
 */
#include "model/CaptureRects.h"
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;
using Look = LoupeStyle::Look;
using Shape = LoupeStyle::Shape;
using Placement = LoupeStyle::Placement;

// The model is declared after the fixture it is made from, so it is also destroyed first, while
// the preferences it may still write to exist.
class StyleDefaults : public testing::Test {
protected:
    // Replaces the whole list with this one mark, which costs one undo step; the step counts in
    // the tests include it. The returned copy keeps the state from before any edit.
    Annotation select(Annotation mark)
    {
        model->commitAnnotations({ mark });
        model->setSelectedID(mark.id);
        return mark;
    }
    // Reads the live list, so call it again after each edit and copy whatever has to outlast one.
    const Annotation& only() const { return model->annotations().front(); }

    EditorFixture fixture;
    // 1000 × 500 points.
    std::unique_ptr<EditorModel> model = fixture.makeModel(CaptureSpec { .pixels = { 2000, 1000 } }, withBackground(false));
};

// A callout magnifier whose lens is `ratio` times as wide as its spot.
Annotation callout(double ratio)
{
    // On the 1000 × 500 point shot the lens is 120 points each way, a true circle. A ratio of 3
    // gives a spot of 40 points, a ratio of 6 one of 20.
    Annotation lens = Annotation::make(K::magnifier, Rect(0.6, 0.2, 0.12, 0.24), AnnotationColor::white);
    lens.source = Rect(0.2, 0.5, 0.12 / ratio, 0.24 / ratio);
    lens.loupe = LoupeStyle { Look::classic, Shape::circle, Placement::callout };
    return lens;
}

}

TEST_F(StyleDefaults, NothingStoredGivesTheDefaultLooks)
{
    EXPECT_EQ(model->loupeDefaults(), (LoupeStyle { Look::glass, Shape::circle, Placement::callout }));
    EXPECT_EQ(model->popOutDefaults(), (PopOutStyle { 1.1, 8, true, true }));
    EXPECT_EQ(model->loadLoupeDefaults(), model->loupeDefaults());
    EXPECT_EQ(model->loadPopOutDefaults(), model->popOutDefaults());
}

TEST_F(StyleDefaults, PopOutEditsAreHeldInRangeRememberedAndAppliedToTheSelection)
{
    // Scale is held to 1 through 1.4 and the corner radius to 0 through 40. A value outside is
    // moved to the nearer end, so 2 is stored as 1.4 and −5 as 0.
    struct Case {
        const char* name;
        std::function<void(EditorModel&)> edit;
        PopOutStyle stored;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "scale 2", [](EditorModel& m) { m.setPopOutScale(2); }, { 1.4, 8, true, true } },
             { "scale 0.5", [](EditorModel& m) { m.setPopOutScale(0.5); }, { 1, 8, true, true } },
             { "radius −5", [](EditorModel& m) { m.setPopOutCornerRadius(-5); }, { 1.1, 0, true, true } },
             { "radius 90", [](EditorModel& m) { m.setPopOutCornerRadius(90); }, { 1.1, 40, true, true } },
             { "no dimming", [](EditorModel& m) { m.setPopOutDimsRest(false); }, { 1.1, 8, true, false } },
         }) {
        // Each case has its own preferences, so that a remembered edit cannot become the starting
        // point of the next.
        EditorFixture own;
        auto fresh = own.makeModel();
        c.edit(*fresh);
        EXPECT_EQ(fresh->popOutDefaults(), c.stored) << c.name;
        own.clock().advance(EditorModel::styleDefaultsSaveDelay);
        EXPECT_EQ(PopOutStyle::load(own.preferences()), c.stored) << c.name << ": remembered";
        // No mark is selected, so changing the default leaves nothing to undo.
        EXPECT_TRUE(fresh->undoStack().empty()) << c.name;
    }

    const Annotation plate = select(Annotation::make(K::popOut, Rect(0.2, 0.2, 0.3, 0.3), AnnotationColor::blue));
    model->setPopOutShadow(false);
    EXPECT_EQ(only().popOut, (PopOutStyle { 1.1, 8, false, true })) << "a styleless pop-out starts from the default";
    // One step for committing the mark and one for the shadow.
    EXPECT_EQ(model->undoStack().size(), 2u);

    // A slider drag is one step.
    fixture.clock().advance(std::chrono::seconds(1));
    // Seven edits from 1.12 to 1.36, 100 ms apart, which is close enough for them to merge. The
    // second that passes before the loop keeps them from joining the shadow edit.
    for (double scale = 1.12; scale < 1.4; scale += 0.04) {
        model->setPopOutScale(scale);
        fixture.clock().advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(model->undoStack().size(), 3u);
    EXPECT_NEAR(only().popOut->scale, 1.36, 1e-9);
    EXPECT_EQ(model->popOutDefaults(), *only().popOut);
    // A single undo takes back the whole drag and lands on the state right after the shadow edit.
    model->undo();
    EXPECT_EQ(only().popOut, (PopOutStyle { 1.1, 8, false, true }));
    EXPECT_EQ(only().id, plate.id);
}

TEST_F(StyleDefaults, ALoupeEditRestylesTheSelectedMagnifierOneStepEach)
{
    // Classic to glass on a magnifier without a style: over the middle half of its lens.
    Annotation bare = Annotation::make(K::magnifier, Rect(0.4, 0.4, 0.2, 0.4), AnnotationColor::white);
    select(bare);
    model->editLoupeStyle([](LoupeStyle& style) { style.look = Look::glass; });
    EXPECT_EQ(only().loupe, (LoupeStyle { Look::glass, Shape::circle, Placement::callout }));
    // The middle half of the lens: a quarter of its size is added to each origin, 0.4 + 0.2 / 4 =
    // 0.45 and 0.4 + 0.4 / 4 = 0.5, and both sides are halved.
    EXPECT_TRUE(rectsNearlyEqual(*only().source, Rect(0.45, 0.5, 0.1, 0.2), 1e-12));
    EXPECT_TRUE(rectsNearlyEqual(only().frame, bare.frame, 1e-12));
    EXPECT_EQ(model->loupeDefaults(), *only().loupe);
    fixture.clock().advance(EditorModel::styleDefaultsSaveDelay);
    EXPECT_EQ(LoupeStyle::load(fixture.preferences()), *only().loupe) << "remembered";
    EXPECT_EQ(model->undoStack().size(), 2u);

    // Glass stays over its spot whatever the placement; classic beside it moves the lens clear.
    const Rect glassFrame = only().frame;
    model->editLoupeStyle([](LoupeStyle& style) { style.placement = Placement::inPlace; });
    EXPECT_EQ(only().frame, glassFrame);
    model->editLoupeStyle([](LoupeStyle& style) { style.placement = Placement::callout; });
    model->editLoupeStyle([](LoupeStyle& style) { style.look = Look::classic; });
    EXPECT_NE(only().frame, glassFrame);
    // The lens is parted from its spot in points, hence the shot's size as the last argument. The
    // check above makes sure it really moved.
    EXPECT_EQ(only().frame, EditorModel::separateLens(glassFrame, only().source, { 1000, 500 }));
    model->editLoupeStyle([](LoupeStyle& style) { style.shape = Shape::rounded; });
    // The two steps so far, then in-place, callout, classic and rounded. The clock stands still
    // between them, so these edits do not merge the way slider steps do.
    EXPECT_EQ(model->undoStack().size(), 6u) << "one step per change, none for an equal style";
    model->editLoupeStyle([](LoupeStyle& style) { style.shape = Shape::rounded; });
    EXPECT_EQ(model->undoStack().size(), 6u);
}

TEST_F(StyleDefaults, SwitchedInPlaceAWideLensGetsASmallerSpot)
{
    const Size space { 1000, 500 };
    struct Case {
        double ratio;
        bool spotKept;
    };
    // At ratio 3 the 40-point spot is kept. At ratio 6 the 20-point spot becomes 60 points, half
    // of the 120-point lens.
    for (const auto& [ratio, spotKept] : std::initializer_list<Case> { { 3, true }, { 6, false } }) {
        const Annotation lens = select(callout(ratio));
        model->editLoupeStyle([](LoupeStyle& style) { style.placement = Placement::inPlace; });
        // `lens` is the copy from before the edit, so the model must give the same result as
        // applyLoupeStyle() on the untouched mark.
        EXPECT_EQ(only(), EditorModel::applyLoupeStyle(lens, { Look::classic, Shape::circle, Placement::inPlace }, space));
        EXPECT_EQ(only().frame.size, lens.frame.size) << ratio;
        EXPECT_NEAR(only().frame.midX(), only().source->midX(), 1e-12) << ratio << ": the lens over its spot";
        if (spotKept)
            EXPECT_EQ(only().source, lens.source) << ratio;
        else
            EXPECT_NEAR(only().source->width() * space.width, 0.12 * space.width / 2, 1e-9) << ratio << ": half the lens";
    }
}

TEST_F(StyleDefaults, AnEditWithAnotherMarkSelectedChangesOnlyTheDefault)
{
    const Annotation frame = select(box(Rect(0.1, 0.1, 0.2, 0.2)));
    model->editLoupeStyle([](LoupeStyle& style) { style.look = Look::classic; });
    model->setPopOutScale(1.3);
    EXPECT_EQ(model->loupeDefaults().look, Look::classic);
    EXPECT_EQ(model->popOutDefaults().scale, 1.3);
    EXPECT_EQ(only(), frame);
    // Only the commit of the box is there to undo; neither style edit added a step.
    EXPECT_EQ(model->undoStack().size(), 1u);
}

// A slider drag edits the style at every step; the file is written once the steps pause, and a
// window closed before then still leaves the last step on disk.
TEST_F(StyleDefaults, StyleEditsAreWrittenOnceTheyPauseAndAtClose)
{
    int writes = 0;
    // Counts a change signal for either style key, so `writes` is the number of times the two
    // styles were stored.
    QObject::connect(&fixture.preferences(), &Preferences::changed, [&](const QString& key) {
        writes += key == QLatin1String("popOutStyle") || key == QLatin1String("loupeStyle");
    });
    // Each edit restarts the wait. Half a delay passes after each of the 14, seven delays in all,
    // and still nothing may be written. The last scale is 1 + 0.02 × 14 = 1.28.
    for (int step = 1; step <= 14; ++step) {
        model->setPopOutScale(1 + 0.02 * step);
        fixture.clock().advance(EditorModel::styleDefaultsSaveDelay / 2);
    }
    model->editLoupeStyle([](LoupeStyle& style) { style.look = Look::classic; });
    EXPECT_EQ(writes, 0) << "nothing written while the edits keep coming";
    fixture.clock().advance(EditorModel::styleDefaultsSaveDelay);
    // The pop-out and magnifier edits were both waiting, and one full pause stores each of them
    // once.
    EXPECT_EQ(writes, 2) << "each changed style written once";
    EXPECT_NEAR(PopOutStyle::load(fixture.preferences()).scale, 1.28, 1e-9);
    EXPECT_EQ(LoupeStyle::load(fixture.preferences()).look, Look::classic);
    fixture.clock().advance(EditorModel::styleDefaultsSaveDelay);
    EXPECT_EQ(writes, 2) << "no edit since, nothing written";

    model->setPopOutScale(1.4);
    model->setPopOutCornerRadius(20);
    model.reset(); // the window closes before the pause
    // Two edits to the same style make a single write, carrying the last state of both values.
    EXPECT_EQ(writes, 3);
    // A second Preferences opened on the same path reads what is in the file, not what the first
    // object holds in memory.
    Preferences onDisk(fixture.preferences().filePath());
    EXPECT_EQ(PopOutStyle::load(onDisk), (PopOutStyle { 1.4, 20, true, true })) << "in the file itself";
    fixture.clock().advance(EditorModel::styleDefaultsSaveDelay);
    EXPECT_EQ(writes, 3) << "the closed window's pending write went with it";
}

// Edits wait for their pause before they are written, yet a window opened meanwhile starts from
// them, whichever remembered style they changed.
TEST(StyleDefaultsAcrossWindows, AWindowOpenedBeforeThePauseStartsFromTheLastEdit)
{
    // Both models share this fixture, and its clock is never moved, so no pause ends during the
    // test.
    EditorFixture fixture;
    const auto first = fixture.makeModel();
    FrameStyle style = first->style();
    style.shadowAmount = 25;
    first->setStyle(style);
    first->setPopOutScale(1.3);
    first->setTextDraft(TextDraft { .point = { 0.1, 0.1 }, .text = QStringLiteral("Hi") });
    TextStyle text;
    text.size = 30;
    first->setTextStyle(text);
    // Shows that the shadow amount the second window starts with cannot have come from the stored
    // preferences.
    EXPECT_FALSE(fixture.preferences().contains(QStringLiteral("frameStyle"))) << "still waiting";

    const auto second = fixture.makeModel();
    EXPECT_EQ(second->style().shadowAmount, 25);
    EXPECT_NEAR(second->popOutDefaults().scale, 1.3, 1e-9);
    EXPECT_EQ(second->currentTextStyle().size, 30);

    // A later edit in the first window, still waiting, is what the second's next text starts from.
    text.size = 40;
    first->setTextStyle(text);
    // The second window was made before this edit, so its text style has to be looked up when
    // asked for and not copied at opening.
    EXPECT_EQ(second->currentTextStyle().size, 40);
}

}
