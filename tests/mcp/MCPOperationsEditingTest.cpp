#include "support/OperationFixtures.h"
#include "mcp/MCPOperations.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

// 2000 × 1000 pixels.
class MarkEditing : public ::testing::Test {
protected:
    std::shared_ptr<const Capture> capture = captureWithElements(2000, 1000, {});
    MCPOperations operations = operationsOn(capture);
    EditState state = plainState(*capture);

    MCPOperationResult apply(const std::string& operation)
    {
        const std::string list = "[" + operation + "]";
        return applyText(operations, list.c_str(), state).at(0);
    }
    static std::string move(const Annotation& mark, const std::string& fields)
    {
        return R"({"op": "move", "mark_id": ")" + markIDText(mark.id).substr(0, 6) + "\", " + fields + "}";
    }
    static Annotation markOf(AnnotationKind kind, Rect frame)
    {
        return Annotation::make(kind, frame, AnnotationColor::blue);
    }
};

void expectNear(const Rect& actual, const Rect& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-12);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-12);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-12);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-12);
}

}

TEST_F(MarkEditing, MovesAreInTheUnitsOfTheMarksOwnLayer)
{
    const Annotation box = markOf(AnnotationKind::box, Rect(0.1, 0.1, 0.2, 0.2));
    Annotation onCanvas = markOf(AnnotationKind::box, Rect(0.5, 0.5, 0.1, 0.1));
    onCanvas.onCanvas = true;
    state.annotations = { box, onCanvas };

    const MCPOperationResult moved = apply(move(box, R"("dx": 100, "dy": -50)"));
    EXPECT_TRUE(moved.ok);
    EXPECT_EQ(moved.markID, markIDText(box.id));
    expectNear(state.annotations[0].frame, Rect(0.15, 0.05, 0.2, 0.2));
    EXPECT_TRUE(apply(move(box, R"("dx": 0.05, "dy": 0, "units": "fraction")")).ok);
    expectNear(state.annotations[0].frame, Rect(0.2, 0.05, 0.2, 0.2));
    EXPECT_TRUE(apply(move(onCanvas, R"("dx": 0.1, "dy": 0.2, "units": "pixels", "layer": "shot")")).ok);
    expectNear(state.annotations[1].frame, Rect(0.6, 0.7, 0.1, 0.1));

    const EditState before = state;
    EXPECT_EQ(apply(move(box, R"("dx": 10)")).message, "move needs \"dx\" and \"dy\".");
    EXPECT_EQ(apply(move(box, R"("dx": 1e300, "dy": 0)")).message, "dx: the number is out of range.");
    EXPECT_EQ(apply(R"({"op": "move", "mark_id": "0000000", "dx": 1, "dy": 1})").message, "No mark 0000000.");
    EXPECT_EQ(state, before);
}

TEST_F(MarkEditing, MovesTakeAttachedMarksPointsAndOnlyTheCalloutLens)
{
    Annotation text = markOf(AnnotationKind::text, Rect(0.2, 0.2, 0, 0));
    text.text = QStringLiteral("Note");
    text.tip = Point { 0.1, 0.1 };
    Annotation highlight = markOf(AnnotationKind::highlight, Rect(0.2, 0.2, 0.1, 0.05));
    highlight.attachedTo = text.id;
    Annotation arrow = markOf(AnnotationKind::arrow, Rect(0.1, 0.1, 0.2, 0.2));
    arrow.points = std::vector<Point> { { 0.1, 0.1 }, { 0.3, 0.3 }, { 0.3, 0.1 } };
    Annotation callout = markOf(AnnotationKind::magnifier, Rect(0.6, 0.1, 0.2, 0.2));
    callout.source = Rect(0.5, 0.5, 0.05, 0.05);
    callout.loupe = LoupeStyle { .look = LoupeStyle::Look::classic };
    Annotation glass = callout;
    glass.id = QUuid::createUuid();
    glass.loupe = LoupeStyle {};
    state.annotations = { text, highlight, arrow, callout, glass };

    ASSERT_TRUE(apply(move(text, R"("dx": 200, "dy": 100)")).ok);
    EXPECT_EQ(state.annotations[0].tip, (Point { 0.2, 0.2 }));
    expectNear(state.annotations[0].frame, Rect(0.3, 0.3, 0, 0));
    EXPECT_EQ(state.annotations[1].attachedTo, text.id);
    EXPECT_NEAR(state.annotations[1].frame.origin.x, 0.3, 0.05); // laid out on its text again

    ASSERT_TRUE(apply(move(arrow, R"("dx": 0.1, "dy": 0.1, "units": "fraction")")).ok);
    const std::vector<Point> points = *state.annotations[2].points;
    EXPECT_NEAR(points[0].x, 0.2, 1e-12);
    EXPECT_NEAR(points[1].y, 0.4, 1e-12);
    EXPECT_NEAR(points[2].x, 0.4, 1e-12);

    ASSERT_TRUE(apply(move(callout, R"("dx": 0.1, "dy": 0, "units": "fraction")")).ok);
    expectNear(state.annotations[3].frame, Rect(0.7, 0.1, 0.2, 0.2));
    EXPECT_EQ(state.annotations[3].source, callout.source);
    ASSERT_TRUE(apply(move(glass, R"("dx": 0.1, "dy": 0, "units": "fraction")")).ok);
    expectNear(*state.annotations[4].source, Rect(0.6, 0.5, 0.05, 0.05));
}
