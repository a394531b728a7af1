#include "support/OperationFixtures.h"
#include "mcp/MCPOperations.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

// 2000 × 1000 pixels, 1000 × 500 points. Elements 0 and 1 are 100-point squares side by side on
// one line, 2 sits in the top-left corner, 3 has no size.
class MCPOperationsMarks : public ::testing::Test {
protected:
    std::shared_ptr<const Capture> capture = captureWithElements(2000, 1000,
        { Rect(0.1, 0.4, 0.1, 0.2), Rect(0.5, 0.4, 0.1, 0.2), Rect(0, 0, 0.1, 0.1), Rect(0.3, 0.3, 0, 0) });
    MCPOperations operations = operationsOn(capture);
    EditState state = plainState(*capture);

    // Applies one operation; the created mark, or the failure's sentence.
    std::variant<Annotation, std::string> made(const char* operation)
    {
        EditState copy = state;
        const std::string list = std::string("[") + operation + "]";
        const auto results = applyText(operations, list.c_str(), copy);
        if (!results.at(0).ok)
            return *results.at(0).message;
        return copy.annotations.back();
    }
    Annotation mark(const char* operation)
    {
        auto result = made(operation);
        if (auto* message = std::get_if<std::string>(&result))
            ADD_FAILURE() << operation << ": " << *message;
        return std::holds_alternative<Annotation>(result) ? std::get<Annotation>(result) : Annotation {};
    }
    std::string error(const char* operation)
    {
        auto result = made(operation);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "(made a mark)";
    }
};

void expectNear(Point actual, Point expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

void expectNear(const Rect& actual, const Rect& expected, const char* what)
{
    expectNear(actual.origin, expected.origin, what);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9) << what;
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9) << what;
}

}

TEST_F(MCPOperationsMarks, AreaMarksTakeTheirKindTheAreaAndTheDefaults)
{
    const Annotation box = mark(R"({"op": "box", "target": {"element": 1}})");
    EXPECT_EQ(box.kind, AnnotationKind::box);
    EXPECT_EQ(box.frame, Rect(0.5, 0.4, 0.1, 0.2));
    EXPECT_EQ(box.color, AnnotationColor::blue);
    EXPECT_EQ(box.weight, StrokeWeight::medium);
    EXPECT_EQ(box.rotation, std::nullopt);
    EXPECT_EQ(box.colorHex, std::nullopt);
    EXPECT_EQ(box.onCanvas, std::nullopt);

    struct Case { const char* operation; AnnotationKind kind; Rect frame; };
    for (const auto& [operation, kind, frame] : std::initializer_list<Case> {
             { R"({"op": "rectangle", "rect": [0, 0, 200, 100]})", AnnotationKind::box, Rect(0, 0, 0.1, 0.1) },
             { R"({"op": "highlight", "element": 2})", AnnotationKind::highlight, Rect(0, 0, 0.1, 0.1) },
             { R"({"op": "circle", "element": 2})", AnnotationKind::circle, Rect(0, 0, 0.1, 0.1) },
             { R"({"op": "spotlight", "element": 2})", AnnotationKind::spotlight, Rect(0, 0, 0.1, 0.1) },
             { R"({"op": "hide", "element": 2})", AnnotationKind::redact, Rect(0, 0, 0.1, 0.1) },
             { R"({"op": "redact", "element": 2})", AnnotationKind::redact, Rect(0, 0, 0.1, 0.1) },
             { R"({"op": "lift", "element": 2})", AnnotationKind::popOut, Rect(0, 0, 0.1, 0.1) },
         }) {
        const Annotation created = mark(operation);
        EXPECT_EQ(created.kind, kind) << operation;
        expectNear(created.frame, frame, operation);
    }
}

TEST_F(MCPOperationsMarks, AreaMarkFieldsAreReadOnlyForTheKindsThatUseThem)
{
    EXPECT_EQ(mark(R"({"op": "circle", "element": 0, "weight": "large"})").weight, StrokeWeight::large);
    EXPECT_EQ(mark(R"({"op": "highlight", "element": 0, "weight": "heavy"})").weight, std::nullopt);
    EXPECT_EQ(mark(R"({"op": "box", "element": 0, "rotation": 370})").rotation, 10);
    EXPECT_EQ(mark(R"({"op": "box", "element": 0, "rotation": 0.2})").rotation, 0);
    EXPECT_EQ(mark(R"({"op": "circle", "element": 0, "rotation": 45})").rotation, std::nullopt);
    EXPECT_EQ(mark(R"({"op": "spotlight", "element": 0, "color": "purple"})").color, AnnotationColor::purple);
    const Annotation hex = mark(R"({"op": "blur", "element": 0, "color": "#10a0ff"})");
    EXPECT_EQ(hex.color, AnnotationColor::blue);
    EXPECT_EQ(hex.colorHex, QStringLiteral("#10A0FF"));

    const Annotation onCanvas = mark(R"({"op": "blur", "layer": "background", "units": "pixels", "rect": [0.1, 0.2, 0.3, 0.4]})");
    EXPECT_EQ(onCanvas.kind, AnnotationKind::redact);
    EXPECT_EQ(onCanvas.onCanvas, true);
    expectNear(onCanvas.frame, Rect(0.1, 0.2, 0.3, 0.4), "background rect");
}

TEST_F(MCPOperationsMarks, AreaMarksRefuseWhatCoversNoArea)
{
    struct Case { const char* operation; const char* message; };
    for (const auto& [operation, message] : std::initializer_list<Case> {
             { R"({"op": "highlight", "target": {"point": [10, 10]}})", "highlight needs an area: an element or a rect." },
             { R"({"op": "hide", "point": [10, 10]})", "hide needs an area: an element or a rect." },
             { R"({"op": "box", "element": 3})", "box needs an area: an element or a rect." },
             { R"({"op": "spotlight", "element": 0, "color": "teal"})",
                 "colour \"teal\": use a palette name (blue, red, orange, yellow, green, white, black) or \"#RRGGBB\"." },
             { R"({"op": "blur", "layer": "background", "element": 0})", "Elements are on the screenshot, not the background." },
             { R"({"op": "circle", "element": 0, "weight": "heavy"})", "weight: small, medium or large." },
             { R"({"op": "box"})", "target is missing." },
             { R"({"op": "pop_out", "element": 0, "scale": 1.5})", "scale: 1 to 1.4." },
         })
        EXPECT_EQ(error(operation), message) << operation;
}

TEST_F(MCPOperationsMarks, PopOutsOfAPointAreABoxOf120By60PointsInTheirLayer)
{
    const Annotation shot = mark(R"({"op": "pop_out", "target": {"point": [1000, 500]}})");
    expectNear(shot.frame, Rect(0.44, 0.44, 0.12, 0.12), "shot layer");
    EXPECT_EQ(shot.popOut, PopOutStyle {});
    expectNear(mark(R"({"op": "pop_out", "element": 3})").frame, Rect(0.24, 0.24, 0.12, 0.12), "element without size");

    state.style.backgroundOn = true;
    const Size canvas = canvasSize(*capture, state);
    ASSERT_GT(canvas.width, 1000);
    const Annotation background = mark(R"({"op": "pop_out", "layer": "canvas", "point": [0.5, 0.5]})");
    EXPECT_EQ(background.onCanvas, true);
    expectNear(background.frame, Rect(0.5 - 60 / canvas.width, 0.5 - 30 / canvas.height, 120 / canvas.width, 60 / canvas.height), "canvas");

    const Annotation styled = mark(R"({"op": "pop_out", "element": 0, "corner_radius": 60, "dim": false, "rotation": 30, "color": "red"})");
    EXPECT_EQ(styled.popOut, (PopOutStyle { .scale = 1.1, .cornerRadius = 40, .shadow = true, .dimsRest = false }));
    EXPECT_EQ(styled.rotation, std::nullopt);
    EXPECT_EQ(styled.color, AnnotationColor::red);
}

TEST_F(MCPOperationsMarks, ArrowEndsStopSixPointsOutsideTheirTargets)
{
    struct Case { const char* operation; Point start; Point end; };
    for (const auto& [operation, start, end] : std::initializer_list<Case> {
             // Side by side: 6 points outside the right edge of one and the left edge of the other.
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}})", { 0.206, 0.5 }, { 0.494, 0.5 } },
             // From a point: the end faces the point.
             { R"({"op": "arrow", "from": {"point": [1800, 500]}, "to": {"element": 1}})", { 0.9, 0.5 }, { 0.606, 0.5 } },
             // Outside the shot: clamped to its edge.
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"point": [-100, 500]}})", { 0.094, 0.5 }, { 0, 0.5 } },
             { R"({"op": "arrow", "from": {"point": [0.2, 0.2]}, "to": {"point": [0.8, 1.5]}, "units": "fraction"})", { 0.2, 0.2 }, { 0.8, 1 } },
         }) {
        const Annotation arrow = mark(operation);
        ASSERT_TRUE(arrow.points && arrow.points->size() == 2) << operation;
        expectNear((*arrow.points)[0], start, operation);
        expectNear((*arrow.points)[1], end, operation);
        EXPECT_EQ(arrow.frame, pointsBoundingRect(*arrow.points)) << operation;
        EXPECT_EQ(arrow.weight, StrokeWeight::medium);
        EXPECT_EQ(arrow.rotation, std::nullopt);
    }
    EXPECT_EQ(mark(R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "line": "small"})").weight, StrokeWeight::small);
    const Annotation onCanvas = mark(R"({"op": "arrow", "layer": "background", "from": {"point": [0.1, 0.1]}, "to": {"point": [0.9, 0.9]}})");
    EXPECT_EQ(onCanvas.onCanvas, true);
    expectNear((*onCanvas.points)[1], { 0.9, 0.9 }, "background");
}

TEST_F(MCPOperationsMarks, ArrowsThatWouldBeTooShortAreRefused)
{
    struct Case { const char* operation; const char* message; };
    for (const auto& [operation, message] : std::initializer_list<Case> {
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 0}})", "arrow: from and to are too close together." },
             { R"({"op": "arrow", "element": 1})", "arrow: from and to are too close together." },
             // Inside element 1 grown by 6 points: the end is the point itself, where the arrow starts.
             { R"({"op": "arrow", "from": {"point": [1200, 500]}, "to": {"element": 1}})", "arrow: from and to are too close together." },
             { R"({"op": "arrow", "from": {"point": [0, 0]}, "to": {"point": [6, 0]}, "units": "pixels"})", "arrow: from and to are too close together." },
             { R"({"op": "arrow", "to": {"element": 1}})", "from is missing." },
             { R"({"op": "arrow", "from": {"element": 1}, "to": {"rect": [0, 0, 0, 4]}})", "to: width and height must be positive." },
         })
        EXPECT_EQ(error(operation), message) << operation;
    EXPECT_TRUE(std::holds_alternative<Annotation>(made(R"({"op": "arrow", "from": {"point": [0, 0]}, "to": {"point": [13, 0]}})")));
}

TEST_F(MCPOperationsMarks, CurvedArrowsBendAtRightAnglesByTheirLength)
{
    const char* straight = R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}})";
    const Annotation standard = mark(R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": true})");
    EXPECT_EQ(standard.points, mark(straight).withArrowCurve(true, 1000, 500).points);
    EXPECT_EQ(mark(R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": 1, "bend": 1})").points->size(), 2u);
    EXPECT_EQ(mark(R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "bend": 1})").points->size(), 2u);

    // The arrow runs 288 points to the right along y = 0.5; a bend of 1 puts the control point
    // 288 points below its middle.
    struct Case { const char* operation; Point control; };
    for (const auto& [operation, control] : std::initializer_list<Case> {
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": true, "bend": 0})", { 0.35, 0.5 } },
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": true, "bend": 1})", { 0.35, 0.5 + 288.0 / 500 } },
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": true, "bend": 5})", { 0.35, 0.5 + 288.0 / 500 } },
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": true, "bend": -3})", { 0.35, 0.5 - 288.0 / 500 } },
             { R"({"op": "arrow", "from": {"element": 0}, "to": {"element": 1}, "curved": true, "bend": -0.25})", { 0.35, 0.5 - 72.0 / 500 } },
         }) {
        const Annotation arrow = mark(operation);
        ASSERT_EQ(arrow.points->size(), 3u) << operation;
        expectNear((*arrow.points)[2], control, operation);
        EXPECT_EQ(arrow.frame, pointsBoundingRect(arrow.arrowPath())) << operation;
    }
}

TEST_F(MCPOperationsMarks, StepsSitAtTheTopLeftCornerAtLeast17PointsInside)
{
    struct Case { const char* operation; Point at; };
    for (const auto& [operation, at] : std::initializer_list<Case> {
             { R"({"op": "step", "at": {"element": 2}})", { 17.0 / 1000, 17.0 / 500 } },
             { R"({"op": "step", "at": {"point": [1, 1]}, "units": "fraction"})", { 1 - 17.0 / 1000, 1 - 17.0 / 500 } },
             { R"({"op": "step", "target": {"element": 1}})", { 0.5, 0.4 } },
             { R"({"op": "step", "at": {"rect": [1000, 500, 20, 20]}})", { 0.5, 0.5 } },
             { R"({"op": "step", "element": 0})", { 0.1, 0.4 } },
         }) {
        const Annotation step = mark(operation);
        EXPECT_EQ(step.kind, AnnotationKind::step) << operation;
        expectNear(step.frame.origin, at, operation);
        EXPECT_EQ(step.frame.size, Size()) << operation;
        EXPECT_EQ(step.weight, std::nullopt);
    }
    EXPECT_EQ(error(R"({"op": "step", "at": [10, 20]})"), "at is missing.");
    EXPECT_EQ(error(R"({"op": "step", "target": {"rect": [1, 2, 3]}})"),
        "at: give {\"element\": id}, {\"rect\": [x, y, w, h]} or {\"point\": [x, y]}.");
}

TEST_F(MCPOperationsMarks, StepsAreNumberedInListOrderAfterEveryBatch)
{
    applyText(operations, R"([{"op": "step", "element": 0}, {"op": "box", "element": 1}, {"op": "step", "element": 1},
        {"op": "step", "element": 2}])", state);
    std::vector<std::optional<std::int64_t>> numbers;
    for (const Annotation& mark : state.annotations)
        numbers.push_back(mark.number);
    EXPECT_EQ(numbers, (std::vector<std::optional<std::int64_t>> { 1, std::nullopt, 2, 3 }));

    state.annotations.erase(state.annotations.begin());
    applyText(operations, "[]", state);
    EXPECT_EQ(state.annotations[1].number, 1);
    EXPECT_EQ(state.annotations[2].number, 2);
}

TEST_F(MCPOperationsMarks, ArrowEndpointsAreWhereTheLineLeavesTheGrownRect)
{
    const Size space(1000, 500);
    const Rect rect(0.4, 0.4, 0.2, 0.2); // 200 × 100 points about (500, 250)
    struct Case { Point toward; Point expected; };
    for (const auto& [toward, expected] : std::initializer_list<Case> {
             { { 0.5, 0.5 }, { 0.5, 0.5 } },
             { { 0.9, 0.5 }, { 0.606, 0.5 } },
             { { 0.5, 0.0 }, { 0.5, 0.5 - 56.0 / 500 } },
             { { 0.603, 0.5 }, { 0.603, 0.5 } },
             { { 0.9, 0.9 }, { 0.5 + 0.4 * (106.0 / 400), 0.5 + 0.4 * (106.0 / 400) } },
         })
        expectNear(MCPOperations::arrowEndpoints(rect, toward, space), expected, "endpoint");
}
