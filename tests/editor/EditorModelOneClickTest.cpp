/*
 * Checks the marks that a single click makes with the element tools, the step tool and the
 * magnifier. The tests set the tool and its remembered settings first, then click and compare the
 * new mark with the sample element or the geometry expected. Points and frames are fractions of
 * the shot, so a size in points is the fraction times the shot's width or height. Clicks on
 * elements need a capture that lists elements, which elementShot() supplies.
 */
#include "support/EditorFixture.h"

#include "model/CaptureRects.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;

// The model is made by the fixture, so the member order matters: the fixture is constructed before
// the model and destroyed after it.
class EditorModelOneClick : public testing::Test {
protected:
    EditorFixture fixture;
    std::unique_ptr<EditorModel> model = fixture.makeModel(elementShot());
};

TEST_F(EditorModelOneClick, AClickMarksExactlyTheElementWithTheCurrentSettings)
{
    model->setTool(K::box);
    model->setWeight(StrokeWeight::large);
    model->setCustomColorHex(QStringLiteral("#12AB34"));
    // Choosing a palette colour does not clear the custom one set just before; the mark must carry
    // both.
    model->setColor(AnnotationColor::green);
    model->elementClick(MarkSpace::shot, { 0.1, 0.85 });
    ASSERT_EQ(model->annotations().size(), 1u);
    const Annotation made = model->annotations()[0];
    EXPECT_EQ(made.kind, K::box);
    // The frame is the element's own, with no margin added, wherever inside the element the click
    // fell.
    EXPECT_EQ(made.frame, sampleElements()[12].frame);
    EXPECT_EQ(made.elementLabel, QStringLiteral("OK"));
    EXPECT_EQ(made.weight, StrokeWeight::large);
    EXPECT_EQ(made.colorHex, QStringLiteral("#12AB34"));
    EXPECT_EQ(made.color, AnnotationColor::green);
    EXPECT_EQ(made.onCanvas, std::nullopt);
    EXPECT_EQ(model->selectedID(), made.id);

    // Well inside the box, where the box itself is not hit, the same tool takes it off again.
    model->elementClick(MarkSpace::shot, { 0.15, 0.85 });
    EXPECT_TRUE(model->annotations().empty());
    // Taking the mark off is an undoable step, and undo must bring back an equal mark, settings
    // included.
    model->undo();
    EXPECT_EQ(model->annotations(), std::vector<Annotation> { made });
    // Another tool adds its own mark.
    model->setTool(K::circle);
    model->elementClick(MarkSpace::shot, { 0.15, 0.85 });
    ASSERT_EQ(model->annotations().size(), 2u);
    EXPECT_EQ(model->annotations()[1].kind, K::circle);
}

TEST_F(EditorModelOneClick, TheClimbAndAltChooseTheMarkedElement)
{
    model->setTool(K::box);
    // The pointer is placed and the hovered element worked out before the climb, since the climb
    // counts levels up from that element. One level up makes the click mark sample element 3.
    model->setHoverShotPoint(Point { 0.15, 0.09 });
    model->refreshHover();
    model->refreshHoveredElement(true);
    model->changeParentLevels(1);
    model->elementClick(MarkSpace::shot, { 0.15, 0.09 });
    ASSERT_EQ(model->annotations().size(), 1u);
    EXPECT_EQ(model->annotations()[0].frame, sampleElements()[3].frame);
    // With the option key held, the same point gives sample element 1 instead. The other tool
    // makes this click add a second mark beside the box.
    model->setOptionHeld(true);
    model->setTool(K::circle);
    model->elementClick(MarkSpace::shot, { 0.15, 0.09 });
    ASSERT_EQ(model->annotations().size(), 2u);
    EXPECT_EQ(model->annotations()[1].frame, sampleElements()[1].frame);
}

TEST_F(EditorModelOneClick, ColourlessKindsCarryNoCustomColour)
{
    model->setCustomColorHex(QStringLiteral("#FF00FF"));
    // The look for pop-outs is remembered on the model, and only the pop-out mark may carry it.
    const PopOutStyle remembered { 1.3, 12, false, true };
    model->setPopOutDefaults(remembered);
    struct Case {
        K tool;
        bool hex;
    };
    // The custom colour is set for the whole loop, yet only the highlight takes it; none of the
    // four kinds takes a weight.
    for (const Case& c : std::initializer_list<Case> {
             { K::spotlight, false }, { K::popOut, false }, { K::redact, false }, { K::highlight, true } }) {
        model->setTool(c.tool);
        model->elementClick(MarkSpace::shot, { 0.51, 0.82 });
        // Marks from earlier passes stay in the model, so the newest one is read from the back.
        const Annotation& made = model->annotations().back();
        EXPECT_EQ(made.kind, c.tool);
        EXPECT_EQ(made.colorHex.has_value(), c.hex) << rawValue(c.tool);
        EXPECT_EQ(made.weight, std::nullopt) << rawValue(c.tool);
        EXPECT_EQ(made.popOut, c.tool == K::popOut ? std::optional(remembered) : std::nullopt);
        // An element with no words is labelled by its role.
        EXPECT_EQ(made.elementLabel, QStringLiteral("Text"));
        // A click leaves its mark selected, so the selection is cleared to start the next tool
        // without one.
        model->setSelectedID(std::nullopt);
    }
}

TEST_F(EditorModelOneClick, NothingIsMadeOnTheCanvasOrWithoutAnElement)
{
    model->setTool(K::box);
    model->elementClick(MarkSpace::canvas, { 0.5, 0.5 });
    EXPECT_TRUE(model->annotations().empty());
    // Same shot with its elements removed: the click is on the shot and a tool is set, but there
    // is nothing to mark.
    CaptureSpec bare = elementShot();
    bare.elements.clear();
    const auto withoutElements = fixture.makeModel(bare);
    withoutElements->setTool(K::box);
    withoutElements->elementClick(MarkSpace::shot, { 0.5, 0.5 });
    EXPECT_TRUE(withoutElements->annotations().empty());
    model->setTool(std::nullopt);
    // Even with a usable rectangle, no mark is made while no tool is chosen.
    model->addToolMark(std::nullopt, Rect(0.1, 0.1, 0.1, 0.1));
    EXPECT_TRUE(model->annotations().empty());
}

TEST_F(EditorModelOneClick, StepsCountUpAndStayUnselected)
{
    model->setTool(K::step);
    for (const double x : { 0.2, 0.4, 0.6 })
        model->stepClick({ x, 0.5 });
    ASSERT_EQ(model->annotations().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model->annotations()[i].number, i + 1);
        // A step is placed by a point alone, so its frame has no size.
        EXPECT_EQ(model->annotations()[i].frame.size, Size {});
    }
    // Unlike a click on an element, a step click does not select its mark.
    EXPECT_EQ(model->selectedID(), std::nullopt);
}

// On a 1000 × 800 point shot.
TEST(EditorModelMagnifierClick, PlacesTheLensByTheRememberedLook)
{
    struct Case {
        const char* name;
        LoupeStyle style;
        Rect source;
        std::optional<Rect> lens; // when fixed by the rule
        bool lensCentredOnSource;
    };
    using L = LoupeStyle;
    // At 1000 by 800 points, the glass source of 0.1 by 0.125 is 100 by 100 points and its lens of
    // 0.2 by 0.25 is 200 by 200, both centred on the click. The classic source of 0.048 by 0.06 is
    // 48 by 48 points, and 0.476 + 0.024 puts its centre at 0.5.
    for (const Case& c : std::initializer_list<Case> {
             { "glass", L { L::Look::glass, L::Shape::circle, L::Placement::callout }, Rect(0.45, 0.4375, 0.1, 0.125),
                 Rect(0.4, 0.375, 0.2, 0.25), true },
             { "classic callout", L { L::Look::classic, L::Shape::circle, L::Placement::callout },
                 Rect(0.476, 0.47, 0.048, 0.06), std::nullopt, false },
             { "classic in place", L { L::Look::classic, L::Shape::rounded, L::Placement::inPlace },
                 Rect(0.476, 0.47, 0.048, 0.06), std::nullopt, true },
         }) {
        EditorFixture fixture;
        CaptureSpec spec;
        // 2000 by 1600 pixels make the 1000 by 800 points that the fractions are worked out from.
        spec.pixels = { 2000, 1600 };
        const auto model = fixture.makeModel(spec);
        model->setLoupeDefaults(c.style);
        model->setTool(K::magnifier);
        model->magnifierClick({ 0.5, 0.5 });
        ASSERT_EQ(model->annotations().size(), 1u) << c.name;
        const Annotation& lens = model->annotations()[0];
        EXPECT_EQ(lens.loupe, c.style);
        ASSERT_TRUE(lens.source);
        EXPECT_TRUE(rectsNearlyEqual(*lens.source, c.source, 1e-12)) << c.name;
        if (c.lens) {
            EXPECT_TRUE(rectsNearlyEqual(lens.frame, *c.lens, 1e-12)) << c.name;
        }
        // The centres are wrapped in rectangles without size so that they can be compared with a
        // tolerance. A classic callout must sit away from its source, while the other two cover
        // it.
        EXPECT_EQ(rectsNearlyEqual(Rect(lens.frame.center(), Size {}), Rect(lens.source->center(), Size {}), 1e-9),
            c.lensCentredOnSource)
            << c.name;
        // Where the callout lands is left open, so only the lens width is checked: its fraction
        // times 1000 points must be 150.
        if (!c.lens) {
            EXPECT_NEAR(lens.frame.width() * 1000, 150, 1e-9) << c.name << ": a 48-point source gets the smallest lens";
        }
        EXPECT_EQ(model->selectedID(), lens.id);
    }
}

}

}
