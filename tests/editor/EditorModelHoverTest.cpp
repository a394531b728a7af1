/*
 * Checks which element or mark the editor targets under the pointer, for the tool in use. The
 * tests share a shot of 1000 × 500 points with a tree of sample elements, and hover() puts the
 * pointer at a place given as a fraction of the shot. Marks are looked up before elements: a mark
 * that the tool can hit hides the elements beneath it. Parent levels, the Option key, an open text
 * draft and a rectangle being drawn then change the result.
 */
#include "support/EditorFixture.h"

#include "model/CaptureRects.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;

// Plays a pointer move over the shot. The canvas point is cleared so that one space holds the
// pointer, and the marks are refreshed before the element, since a mark under the pointer can rule
// the element out. The tests pass true for a move and false when only the Option key has changed.
void hover(EditorModel& model, Point point)
{
    model.setHoverShotPoint(point);
    model.setHoverCanvasPoint(std::nullopt);
    model.refreshHover();
    model.refreshHoveredElement(true);
}

// Keeps "nothing hovered" apart from id 0, which is a real element: the window.
std::optional<int> hoveredID(const EditorModel& model)
{
    return model.hovered() ? std::optional(model.hovered()->id) : std::nullopt;
}

// The fixture is declared before the model because the model is made from it; members are also
// destroyed in reverse, so the model goes first.
class EditorModelHover : public testing::Test {
protected:
    EditorFixture fixture;
    std::unique_ptr<EditorModel> model = fixture.makeModel(elementShot());
};

TEST_F(EditorModelHover, OnlyElementTargetingToolsHoverElements)
{
    // The empty tool stands for selecting. The same point is used in both loops, so the difference
    // comes from the tool alone.
    for (const std::optional<K> tool : { std::optional<K>(), std::optional(K::arrow), std::optional(K::pencil),
             std::optional(K::step), std::optional(K::text), std::optional(K::magnifier), std::optional(K::image) }) {
        model->setTool(tool);
        hover(*model, { 0.15, 0.09 });
        EXPECT_EQ(model->hovered(), std::nullopt) << (tool ? rawValue(*tool) : "select");
    }
    for (const K tool : { K::highlight, K::box, K::circle, K::spotlight, K::popOut, K::redact }) {
        model->setTool(tool);
        hover(*model, { 0.15, 0.09 });
        EXPECT_EQ(hoveredID(*model), 4) << rawValue(tool);
    }
}

TEST_F(EditorModelHover, ChoosesTheElementAsAClickWould)
{
    struct Case {
        const char* name;
        Point point;
        std::optional<int> element;
    };
    model->setTool(K::box);
    for (const Case& c : std::initializer_list<Case> {
             { "a static text inside a button gives the button", { 0.15, 0.09 }, 4 },
             { "a static text under three groups stays itself", { 0.7, 0.5 }, 9 },
             { "the front layer wins over a smaller element", { 0.42, 0.07 }, 10 },
             { "the plain button", { 0.1, 0.85 }, 12 },
             { "outside every element but the window", { 0.3, 0.5 }, 0 },
         }) {
        hover(*model, c.point);
        EXPECT_EQ(hoveredID(*model), c.element) << c.name;
    }
}

// Climbing starts at button 4 and reaches 3, then 1. An ancestor with the same frame as the next
// is passed over, since stopping there would show no change.
TEST_F(EditorModelHover, ArrowKeysClimbAncestorsAndAltShowsOneMore)
{
    model->setTool(K::box);
    hover(*model, { 0.15, 0.09 });
    model->changeParentLevels(1);
    EXPECT_EQ(hoveredID(*model), 3);
    model->changeParentLevels(1); // passes the item (the wrapper's frame) without using a level
    EXPECT_EQ(hoveredID(*model), 1);
    EXPECT_EQ(model->parentLevels(), 2);
    hover(*model, { 0.155, 0.095 }); // the same element: the climb is kept
    EXPECT_EQ(model->parentLevels(), 2);
    hover(*model, { 0.1, 0.85 });
    EXPECT_EQ(model->parentLevels(), 0);
    EXPECT_EQ(hoveredID(*model), 12);

    // Twenty presses either way run past both ends: the level stops at 12 going up and at 0 going
    // down.
    for (int i = 0; i < 20; ++i)
        model->changeParentLevels(1);
    EXPECT_EQ(model->parentLevels(), 12);
    for (int i = 0; i < 20; ++i)
        model->changeParentLevels(-1);
    EXPECT_EQ(model->parentLevels(), 0);
    QSignalSpy changes(model.get(), &EditorModel::changed);
    model->changeParentLevels(-1);
    EXPECT_EQ(model->parentLevels(), 0);
    EXPECT_EQ(changes.count(), 1); // published even when it stays

    hover(*model, { 0.15, 0.09 });
    // Option climbs one ancestor for as long as it is held, from 4 to 3, and releasing it returns
    // to 4.
    model->setOptionHeld(true);
    model->refreshHoveredElement(false);
    EXPECT_EQ(hoveredID(*model), 3);
    model->setOptionHeld(false);
    model->refreshHoveredElement(false);
    EXPECT_EQ(hoveredID(*model), 4);
}

TEST_F(EditorModelHover, TheHighlightToolSnapsToTextMarksButNotTheOneUnderEdit)
{
    // The frame has no size of its own; the bounds of a text are measured from its words, so the
    // pointer can be over it all the same.
    Annotation text = Annotation::make(K::text, Rect(0.5, 0.8, 0, 0), AnnotationColor::red);
    text.text = QStringLiteral("A note");
    model->commitAnnotations({ text });
    model->setTool(K::highlight);
    hover(*model, { 0.51, 0.82 });
    EXPECT_EQ(model->snapMarkID(), text.id);
    EXPECT_FALSE(model->pointerOverAnnotation());
    EXPECT_EQ(model->hovered(), std::nullopt);
    EXPECT_EQ(model->markBounds(model->annotations()[0]), AnnotationHitTester::rotatedBounds(text, 1000, 500));

    TextDraft draft;
    draft.replacing = text.id;
    model->setTextDraft(draft);
    hover(*model, { 0.51, 0.82 });
    EXPECT_EQ(model->snapMarkID(), std::nullopt);
    EXPECT_TRUE(model->pointerOverAnnotation()); // still a mark under the pointer
}

// A box is hit near its outline only: x = 0.301 is 1 point from the left edge, while x = 0.62 is
// 80 points from the right one and reaches the element inside.
TEST_F(EditorModelHover, MarksUnderThePointerHideTheElementsTheToolDoesNotHit)
{
    const Annotation frame = box(Rect(0.3, 0.3, 0.4, 0.4));
    Annotation highlight = Annotation::make(K::highlight, Rect(0.05, 0.8, 0.2, 0.1), AnnotationColor::yellow);
    model->commitAnnotations({ frame, highlight });
    model->setTool(K::box);
    struct Case {
        const char* name;
        Point point;
        bool overMark;
        std::optional<int> element;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "near the box's outline", { 0.301, 0.5 }, true, std::nullopt },
             { "well inside the box", { 0.62, 0.5 }, false, 8 },
             { "over a highlight with the box tool", { 0.1, 0.85 }, false, 12 },
         }) {
        hover(*model, c.point);
        EXPECT_EQ(model->pointerOverAnnotation(), c.overMark) << c.name;
        EXPECT_EQ(hoveredID(*model), c.element) << c.name;
    }
    // Within 10 points of the selected box's corner handle, outside the box.
    model->setSelectedID(frame.id);
    const std::vector<AnnotationHitTester::Handle> handles = AnnotationHitTester::handles(frame, 1000, 500);
    const Point corner = handles.front().point;
    // The offsets are 0.007 × 1000 = 7 and 0.012 × 500 = 6 points, about 9.2 in a straight line
    // and so within reach. The offset of 0.011 below is 11 points and misses.
    hover(*model, { corner.x - 0.007, corner.y - 0.012 });
    EXPECT_TRUE(model->pointerOverAnnotation());
    EXPECT_EQ(model->selectedHandleAt({ corner.x - 0.007, corner.y - 0.012 }), AnnotationHitTester::HandleKind::resize(-1, -1));
    EXPECT_EQ(model->selectedHandleAt({ corner.x - 0.011, corner.y }), std::nullopt);
}

// The pointer is mapped back through the enlargement about its centre: 0.5 + (0.65 − 0.5) / 1.5 =
// 0.6. The element's frame goes the other way, so the highlight lies over the enlarged picture. At
// 0.75 the pointer is past the frame's edge at 0.7 but inside the enlargement, which ends at 0.8,
// and maps to about 0.667.
TEST_F(EditorModelHover, APopOutMapsThePointerIntoItsEnlargement)
{
    Annotation popOut = Annotation::make(K::popOut, Rect(0.3, 0.3, 0.4, 0.4), AnnotationColor::red);
    popOut.popOut = PopOutStyle { 1.5, 8, true, true };
    model->commitAnnotations({ popOut });
    model->setTool(K::box);
    hover(*model, { 0.65, 0.5 });
    ASSERT_EQ(hoveredID(*model), 8); // the element at (0.6, 0.5)
    const Rect f = sampleElements()[8].frame;
    const Rect expected(0.5 + (f.minX() - 0.5) * 1.5, 0.5 + (f.minY() - 0.5) * 1.5, f.width() * 1.5, f.height() * 1.5);
    EXPECT_TRUE(rectsNearlyEqual(model->hovered()->frame, expected, 1e-12));
    EXPECT_TRUE(rectsNearlyEqual(model->markBounds(popOut), Rect(0.2, 0.2, 0.6, 0.6), 1e-12));
    // On the enlargement beyond the frame the element shown there is the one targeted.
    hover(*model, { 0.75, 0.5 });
    EXPECT_EQ(hoveredID(*model), 9);
    // The pop-out tool hits pop-outs themselves: over one, nothing beneath is targeted.
    model->setTool(K::popOut);
    hover(*model, { 0.75, 0.5 });
    EXPECT_TRUE(model->pointerOverAnnotation());
    EXPECT_EQ(model->hovered(), std::nullopt);
}

TEST_F(EditorModelHover, NothingIsHoveredWhileARectangleIsDrawn)
{
    model->setTool(K::box);
    model->setDraftRect(Rect(0.1, 0.1, 0.2, 0.2));
    hover(*model, { 0.15, 0.09 });
    EXPECT_EQ(model->hovered(), std::nullopt);
}

TEST_F(EditorModelHover, MovesThatStayOnOneElementChangeNothing)
{
    model->setTool(K::box);
    hover(*model, { 0.1, 0.82 });
    // Attached after the first hover, whose own change is expected. The hundred moves run from
    // (0.06, 0.82) to about (0.21, 0.87) and stay on button 12.
    QSignalSpy changes(model.get(), &EditorModel::changed);
    for (int i = 0; i < 100; ++i)
        hover(*model, { 0.06 + 0.0015 * i, 0.82 + 0.0005 * i });
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(hoveredID(*model), 12);
}

// The pad is equal in points on both axes, so its fractions differ: 4 points are 0.004 of the
// width and 0.008 of the height, and 9.5 points are 0.0095 and 0.019.
TEST_F(EditorModelHover, MarkBoundsGrowByTheKindsPad)
{
    struct Case {
        const char* name;
        Annotation mark;
        double dx;
        double dy;
    };
    Annotation arrow = Annotation::make(K::arrow, Rect(0.2, 0.2, 0.2, 0.1), AnnotationColor::red);
    arrow.weight = StrokeWeight::medium;
    Annotation largeBox = box(Rect(0.2, 0.2, 0.2, 0.1));
    largeBox.weight = StrokeWeight::large;
    for (const Case& c : std::initializer_list<Case> {
             { "medium arrow", arrow, 0.004, 0.008 },
             { "large box", largeBox, 0.0095, 0.019 },
             { "redaction", Annotation::make(K::redact, Rect(0.2, 0.2, 0.2, 0.1), AnnotationColor::black), 0, 0 },
         }) {
        const Rect b = model->markBounds(c.mark);
        EXPECT_NEAR(c.mark.frame.minX() - b.minX(), c.dx, 1e-12) << c.name;
        EXPECT_NEAR(c.mark.frame.minY() - b.minY(), c.dy, 1e-12) << c.name;
        EXPECT_NEAR(b.maxY() - c.mark.frame.maxY(), c.dy, 1e-12) << c.name;
    }
    Annotation lens = Annotation::make(K::magnifier, Rect(0.6, 0.6, 0.1, 0.2), AnnotationColor::white);
    lens.source = Rect(0.2, 0.2, 0.04, 0.08);
    EXPECT_EQ(model->markBounds(lens), lens.frame.united(*lens.source));
    lens.loupe = LoupeStyle {};
    // With a loupe the lens sits on its source: the 0.1 × 0.2 frame is centred on (0.22, 0.24),
    // giving an origin of (0.17, 0.14).
    EXPECT_TRUE(rectsNearlyEqual(model->markBounds(lens), Rect(0.17, 0.14, 0.1, 0.2), 1e-12));
}

}

}
