/*
 * Tests how MCPOperations runs a list of operations and how its readers take single fields from
 * JSON. The list tests send text through applyText or call apply directly, then look at the
 * results and at the marks left in the shared state. The reader tests call the resolve, parse and
 * find methods themselves. Those report bad input by throwing MCPOperationError, and the fixture's
 * failure helper turns that into text, so the exact wording is part of what is tested.
 */
#include "support/OperationFixtures.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPOperations.h"
#include "model/AttachedMarks.h"
#include "model/FontCatalog.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

// 2000 × 1000 pixels; element 0 sits at a quarter of the shot, element 1 has no size.
class MCPOperationsFrame : public ::testing::Test {
protected:
    // Declared first because the operations and the state are both built from it, and members are
    // initialised in the order they are declared.
    std::shared_ptr<const Capture> capture = captureWithElements(2000, 1000,
        { Rect(0.25, 0.25, 0.5, 0.5), Rect(0.4, 0.4, 0, 0), Rect(0.1, 0.1, 0.1, 0.1) });
    MCPOperations operations = operationsOn(capture);
    EditState state = plainState(*capture);

    // Gives the error text of a call that is expected to throw. A call that returns normally
    // yields "(no failure)", which matches no expected message. Other exception types pass through
    // and fail the test.
    std::string failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const MCPOperationError& error) {
            return error.description;
        }
        return "(no failure)";
    }
};

Json parsed(const char* text) { return Json::parse(text); }

}

TEST_F(MCPOperationsFrame, EachOperationHasOneResultAndFailuresLeaveTheStateAlone)
{
    // Operation names are matched exactly, so "Box" is unknown. A missing name and one that isn't
    // text are both reported as "?". Element 9 doesn't exist, yet the circle after it is still
    // drawn: a failure doesn't stop the list.
    const auto results = applyText(operations,
        R"([{"op": "box", "target": {"element": 0}}, {"op": "Box", "element": 0}, {"element": 0}, {"op": 5},
            {"op": "rectangle", "rect": [0, 0, 100, 50]}, {"op": "circle", "target": {"element": 9}},
            {"op": "circle", "element": 2}])",
        state);
    // Checked first, since the lines below index into the results.
    ASSERT_EQ(results.size(), 7u);
    const std::vector<std::string> ops { "box", "Box", "?", "?", "rectangle", "circle", "circle" };
    const std::vector<bool> ok { true, false, false, false, true, false, true };
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].index, int(i));
        EXPECT_EQ(results[i].op, ops[i]);
        EXPECT_EQ(results[i].ok, ok[i]) << i;
    }
    // A failed result carries "error" and no "mark_id"; a successful one is the other way round.
    EXPECT_EQ(results[1].json(), parsed(R"({"index": 1, "op": "Box", "ok": false,
        "error": "Unknown operation \"Box\". See the tool description for the list."})"));
    EXPECT_EQ(results[2].message, "Unknown operation \"?\". See the tool description for the list.");
    EXPECT_EQ(results[5].message, "No element 9 (use ids from pixoranda_inspect).");

    // Entries 0, 4 and 6 succeeded, so there are three marks, in the order of the list.
    // "rectangle" makes a box.
    ASSERT_EQ(state.annotations.size(), 3u);
    EXPECT_EQ(results[0].json(), (Json { { "index", 0 }, { "op", "box" }, { "ok", true },
                                      { "mark_id", markIDText(state.annotations[0].id) } }));
    // 36 is a UUID with its hyphens but without braces: 32 digits and 4 hyphens. The letters are
    // upper case, whereas QUuid itself writes lower case.
    EXPECT_EQ(results[0].markID->size(), 36u);
    EXPECT_EQ(QString::fromStdString(*results[0].markID), QString::fromStdString(*results[0].markID).toUpper());
    EXPECT_EQ(state.annotations[1].kind, AnnotationKind::box);
    EXPECT_EQ(state.annotations[2].kind, AnnotationKind::circle);
}

TEST_F(MCPOperationsFrame, OnlyLandedMarkOperationsAreKnownAndTheSixteenNamesAreListed)
{
    // Fixes the length of the list, so adding or dropping a mark operation means changing this
    // number too.
    EXPECT_EQ(MCPOperations::markOpNames().size(), 16u);
    for (const char* name : { "highlight", "rectangle", "lift", "pop_out", "pencil", "image" })
        EXPECT_TRUE(MCPOperations::isMarkOp(name)) << name;
    // "update" is no mark operation, and names count only in lower case.
    EXPECT_FALSE(MCPOperations::isMarkOp("update"));
    EXPECT_FALSE(MCPOperations::isMarkOp("Box"));
}

TEST_F(MCPOperationsFrame, TheFinalLayoutRunsAlsoForAnEmptyList)
{
    Annotation first = Annotation::make(AnnotationKind::step, Rect(0.1, 0.1, 0, 0), AnnotationColor::blue);
    first.number = 7;
    Annotation second = first;
    // The copy needs an id of its own, or two marks would share one.
    second.id = QUuid::createUuid();
    second.number = 7;
    state.annotations = { first, second };
    // No operation runs, yet the steps numbered 7 and 7 come out as 1 and 2, so the renumbering
    // belongs to the final layout.
    EXPECT_TRUE(operations.apply({}, state).empty());
    EXPECT_EQ(state.annotations[0].number, 1);
    EXPECT_EQ(state.annotations[1].number, 2);

    Annotation text = Annotation::make(AnnotationKind::text, Rect(0.2, 0.2, 0, 0), AnnotationColor::blue);
    text.text = QStringLiteral("Save");
    // Placed far from its text, so that the layout has to move it.
    Annotation highlight = Annotation::make(AnnotationKind::highlight, Rect(0.9, 0.9, 0.05, 0.05), AnnotationColor::blue);
    highlight.attachedTo = text.id;
    state.annotations = { text, highlight };
    const Size shot = capturePointSize(*capture);
    const Size canvas = canvasSize(*capture, state);
    // Worked out before apply, which changes the very marks it starts from.
    const auto expected = syncAttachedMarks(state.annotations, canvas.width, canvas.height, shot.width, shot.height);
    // Without this the comparison below could pass although apply moved nothing.
    ASSERT_NE(expected[1].frame, highlight.frame);
    operations.apply({}, state);
    EXPECT_EQ(state.annotations, expected);
}

TEST_F(MCPOperationsFrame, TargetsResolveInTheirFormsAndUnits)
{
    struct Case { const char* operation; bool background; Rect expected; };
    // Pixels are the default: 500 / 2000 and 250 / 1000 both give 0.25. Units inside the target
    // beat those beside it. Entries that aren't numbers are dropped, so 10, 20, 30, 40 remain and
    // become 0.005, 0.02, 0.015 and 0.04. Element 0.9 is read as 0, and a rect of three numbers
    // gives way to the point. Background values stay fractions even under "pixels". Nothing is
    // clipped: a width of 2 passes.
    for (const auto& [text, background, expected] : std::initializer_list<Case> {
             { R"({"target": {"rect": [500, 250, 1000, 500]}})", false, Rect(0.25, 0.25, 0.5, 0.5) },
             { R"({"target": {"rect": [0.5, 0.25, 2, 0.5], "units": "fraction"}})", false, Rect(0.5, 0.25, 2, 0.5) },
             { R"({"units": "fraction", "target": {"rect": [0.5, 0.25, 0.1, 0.5]}})", false, Rect(0.5, 0.25, 0.1, 0.5) },
             { R"({"units": "fraction", "target": {"units": "pixels", "rect": [500, 250, 1000, 500]}})", false, Rect(0.25, 0.25, 0.5, 0.5) },
             { R"({"target": {"rect": [10, "x", 20, 30, 40]}})", false, Rect(0.005, 0.02, 0.015, 0.04) },
             { R"({"rect": [500, 250, 1000, 500]})", false, Rect(0.25, 0.25, 0.5, 0.5) },
             { R"({"element": 0})", false, Rect(0.25, 0.25, 0.5, 0.5) },
             { R"({"target": {"element": 0.9}})", false, Rect(0.25, 0.25, 0.5, 0.5) },
             { R"({"target": {"point": [1000, 500]}})", false, Rect(0.5, 0.5, 0, 0) },
             { R"({"target": {"rect": [1, 2, 3], "point": [200, 100]}})", false, Rect(0.1, 0.1, 0, 0) },
             { R"({"units": "pixels", "target": {"rect": [0.5, 0.5, 0.25, 0.25]}})", true, Rect(0.5, 0.5, 0.25, 0.25) },
         }) {
        const Json operation = parsed(text);
        // The target may be an object of its own or lie directly in the operation, as in the bare
        // "rect" and "element" cases. The whole operation is passed along as well because its
        // units apply when the target has none.
        const Rect rect = operations.resolveTarget(MCPOperations::targetObject(operation, "target"), operation, background, "target");
        EXPECT_NEAR(rect.origin.x, expected.origin.x, 1e-12) << text;
        EXPECT_NEAR(rect.origin.y, expected.origin.y, 1e-12) << text;
        EXPECT_NEAR(rect.size.width, expected.size.width, 1e-12) << text;
        EXPECT_NEAR(rect.size.height, expected.size.height, 1e-12) << text;
    }
}

TEST_F(MCPOperationsFrame, RefusedTargetsNameTheirField)
{
    // The ending shared by targets that exist but have no usable form; the name of the field comes
    // before it.
    const std::string forms = ": give {\"element\": id}, {\"rect\": [x, y, w, h]} or {\"point\": [x, y]}.";
    struct Case { const char* operation; const char* field; bool background; std::string message; };
    // A "from" that isn't an object counts as missing, and an element id given as text isn't
    // converted. A width of 0 has its own message, while three numbers count as no rect at all. An
    // element of 1e300 gets the list of forms, but a coordinate that large is out of range, as is
    // 1000001 on the background.
    for (const auto& [text, field, background, message] : std::initializer_list<Case> {
             { R"({"op": "box"})", "target", false, "target is missing." },
             { R"({"from": 4})", "from", false, "from is missing." },
             { R"({"target": {"rect": [10, 20, 0, 30]}})", "target", false, "target: width and height must be positive." },
             { R"({"target": {"rect": [10, 20, 30]}})", "target", false, "target" + forms },
             { R"({"to": {"element": "4"}})", "to", false, "to" + forms },
             { R"({"target": {"element": 0}})", "target", true, "Elements are on the screenshot, not the background." },
             { R"({"target": {"element": 1e300}})", "target", false, "target" + forms },
             { R"({"target": {"rect": [1e300, 0, 10, 10]}})", "target", false, "target: the number is out of range." },
             { R"({"at": {"point": [1000001, 0]}, "layer": "background"})", "at", true, "at: the number is out of range." },
         }) {
        const Json operation = parsed(text);
        EXPECT_EQ(failure([&] { operations.resolveTarget(MCPOperations::targetObject(operation, field), operation, background, field); }), message) << text;
    }
}

TEST_F(MCPOperationsFrame, LayersAreExactNames)
{
    // False stands for the screenshot, which is also the answer when the layer is missing or isn't
    // text.
    EXPECT_FALSE(MCPOperations::parseLayer(parsed(R"({})")));
    EXPECT_FALSE(MCPOperations::parseLayer(parsed(R"({"layer": 3})")));
    EXPECT_FALSE(MCPOperations::parseLayer(parsed(R"({"layer": "shot"})")));
    // "canvas" is accepted as another word for the background, though the error message doesn't
    // offer it.
    EXPECT_TRUE(MCPOperations::parseLayer(parsed(R"({"layer": "canvas"})")));
    EXPECT_TRUE(MCPOperations::parseLayer(parsed(R"({"layer": "background"})")));
    EXPECT_EQ(failure([] { MCPOperations::parseLayer(parsed(R"({"layer": "Background"})")); }),
        "layer \"Background\": use screenshot or background.");
}

TEST_F(MCPOperationsFrame, ColoursArePaletteNamesInAnyCaseOrSixDigitHex)
{
    using Parsed = MCPOperations::ParsedColor;
    EXPECT_EQ(MCPOperations::parseColor(std::nullopt), std::nullopt);
    // For a hex colour the palette part is blue and the text holds the real colour, in upper case
    // with its hash. The hash may be missing from the input, and spaces around it are dropped.
    EXPECT_EQ(MCPOperations::parseColor("#ff8800"), (Parsed { AnnotationColor::blue, QStringLiteral("#FF8800") }));
    EXPECT_EQ(MCPOperations::parseColor(" ff8800 "), (Parsed { AnnotationColor::blue, QStringLiteral("#FF8800") }));
    EXPECT_EQ(MCPOperations::parseColor("FF8800"), (Parsed { AnnotationColor::blue, QStringLiteral("#FF8800") }));
    EXPECT_EQ(MCPOperations::parseColor("Red"), (Parsed { AnnotationColor::red, std::nullopt }));
    // "sky" is accepted although the error message doesn't list it.
    EXPECT_EQ(MCPOperations::parseColor("sky"), (Parsed { AnnotationColor::sky, std::nullopt }));
    EXPECT_EQ(failure([] { MCPOperations::parseColor("#ff880"); }),
        "colour \"#ff880\": use a palette name (blue, red, orange, yellow, green, white, black) or \"#RRGGBB\".");
}

TEST_F(MCPOperationsFrame, RotationsFoldIntoAHalfTurnEitherWay)
{
    struct Case { double given, expected; };
    // Results lie above -180 and up to 180: 540 - 360 = 180, -190 + 360 = 170, and -180 turns into
    // 180. Angles close to a full turn become 0, so 359.7, which folds to -0.3, gives 0 just as
    // 0.3 does.
    for (const auto& [given, expected] : std::initializer_list<Case> {
             { 540, 180 }, { -190, 170 }, { 0.3, 0 }, { 359.7, 0 }, { -180, 180 }, { 180, 180 }, { 370, 10 }, { -0.4, 0 } })
        EXPECT_DOUBLE_EQ(MCPOperations::normalizedRotation(given), expected) << given;
}

TEST_F(MCPOperationsFrame, WeightsComeFromWeightElseLine)
{
    EXPECT_EQ(MCPOperations::parseWeight(parsed(R"({})")), std::nullopt);
    EXPECT_EQ(MCPOperations::parseWeight(parsed(R"({"line": "large"})")), StrokeWeight::large);
    // With both fields present "weight" wins and "line" isn't used.
    EXPECT_EQ(MCPOperations::parseWeight(parsed(R"({"weight": "small", "line": "large"})")), StrokeWeight::small);
    // Sizes are matched exactly, so a capital letter is refused.
    EXPECT_EQ(failure([] { MCPOperations::parseWeight(parsed(R"({"weight": "Large"})")); }), "weight: small, medium or large.");
}

TEST_F(MCPOperationsFrame, FontFieldsApplyInOrder)
{
    const TextStyle base;
    const QString dejaVu = QStringLiteral("DejaVu Sans");
    // The checks below need this font on the machine; without it the test stops here with a clear
    // cause.
    ASSERT_TRUE(availableFontFamilies().contains(dejaVu));

    const TextStyle found = MCPOperations::parseFont(parsed(R"({"font": "dejavu sans"})"), base);
    EXPECT_EQ(found.family, dejaVu);
    // The weight has to be one that the new family really offers, so it can't simply be taken over
    // from the base unchecked.
    EXPECT_TRUE(fontWeightNames(dejaVu).contains(found.weight)) << found.weight.toStdString();
    // Starts from the DejaVu style, so that the return to the system font is visible. "sf pro" and
    // "System" both lead there.
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"family": "sf pro"})"), found).family, systemFontName);
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"font": "System"})"), found).family, systemFontName);

    // Sizes are cut to the range 8 to 96 instead of being refused.
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"size": 200})"), base).size, 96);
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"size": 2})"), base).size, 8);
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"font_weight": "light"})"), base).weight, QStringLiteral("Light"));
    EXPECT_FALSE(MCPOperations::parseFont(parsed(R"({"bold": false})"), base).fontWeight() >= int(QFont::DemiBold));
    // Asking for bold on the default style changes nothing at all.
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"bold": true})"), base), base);

    const TextStyle styled = MCPOperations::parseFont(
        parsed(R"({"italic": true, "underline": true, "strikethrough": true, "align": "center", "color": "#00ff00"})"), base);
    EXPECT_TRUE(styled.italic && styled.underline && styled.strikethrough);
    EXPECT_EQ(styled.alignment, TextStyle::Alignment::center);
    EXPECT_EQ(styled.colorHex, QStringLiteral("#00FF00"));
    // The style passed in still has a hex colour from the call above; a palette name must clear
    // it.
    EXPECT_EQ(MCPOperations::parseFont(parsed(R"({"color": "red"})"), styled).colorHex, std::nullopt);

    EXPECT_EQ(failure([&] { MCPOperations::parseFont(parsed(R"({"font": "No Such Family"})"), base); }),
        "font \"No Such Family\" isn't installed (see pixoranda_status for the list).");
    // The message names DejaVu Sans, so the family is read before the weight and the weight is
    // judged against it. The expected list comes from the font catalog because the weights depend
    // on the installed font.
    EXPECT_EQ(failure([&] { MCPOperations::parseFont(parsed(R"({"font": "DejaVu Sans", "font_weight": "Heavy"})"), base); }),
        "font_weight \"Heavy\": DejaVu Sans has " + fontWeightNames(dejaVu).join(QLatin1String(", ")).toStdString() + ".");
    EXPECT_EQ(failure([&] { MCPOperations::parseFont(parsed(R"({"align": "Left"})"), base); }), "align: left, center or right.");
    // The first failure stops the reading.
    EXPECT_EQ(failure([&] { MCPOperations::parseFont(parsed(R"({"align": "middle", "color": "nope"})"), base); }),
        "align: left, center or right.");
}

TEST_F(MCPOperationsFrame, MagnifierFieldsAreReadInLowerCase)
{
    const LoupeStyle base;
    // Hyphen, underscore and no separator at all mean the same once the case is ignored.
    for (const char* placement : { R"({"placement": "in-place"})", R"({"placement": "InPlace"})", R"({"placement": "IN_PLACE"})" })
        EXPECT_EQ(MCPOperations::parseLoupe(parsed(placement), base).placement, LoupeStyle::Placement::inPlace) << placement;
    const LoupeStyle styled = MCPOperations::parseLoupe(parsed(R"({"look": "Classic", "shape": "ROUNDED"})"), base);
    EXPECT_EQ(styled.look, LoupeStyle::Look::classic);
    EXPECT_EQ(styled.shape, LoupeStyle::Shape::rounded);
    // Unknown words are refused with the list of choices; there is no falling back to the base
    // style.
    EXPECT_EQ(failure([&] { MCPOperations::parseLoupe(parsed(R"({"look": "lens"})"), base); }), "look: glass or classic.");
    EXPECT_EQ(failure([&] { MCPOperations::parseLoupe(parsed(R"({"shape": "square"})"), base); }), "shape: circle or rounded.");
    EXPECT_EQ(failure([&] { MCPOperations::parseLoupe(parsed(R"({"placement": "beside"})"), base); }), "placement: callout or in_place.");
}

TEST_F(MCPOperationsFrame, PopOutStylesKeepTheirLimits)
{
    const PopOutStyle base;
    // A scale above the limit is refused, while 1.4 itself is still allowed. The corner radius
    // below is cut to its range instead.
    EXPECT_EQ(failure([&] { MCPOperations::parsePopOutStyle(parsed(R"({"scale": 1.5})"), base); }), "scale: 1 to 1.4.");
    EXPECT_EQ(MCPOperations::parsePopOutStyle(parsed(R"({"scale": 1.4})"), base).scale, 1.4);
    // The limit also applies to a radius that comes from the base style: 55 becomes 40 although
    // the JSON names no field.
    EXPECT_EQ(MCPOperations::parsePopOutStyle(parsed(R"({})"), PopOutStyle { .cornerRadius = 55 }).cornerRadius, 40);
    EXPECT_EQ(MCPOperations::parsePopOutStyle(parsed(R"({"corner_radius": -3})"), base).cornerRadius, 0);
    const PopOutStyle flags = MCPOperations::parsePopOutStyle(parsed(R"({"shadow": false, "dim": false})"), base);
    EXPECT_FALSE(flags.shadow);
    EXPECT_FALSE(flags.dimsRest);
    // "dim_rest" wins when both names are given.
    EXPECT_TRUE(MCPOperations::parsePopOutStyle(parsed(R"({"dim_rest": true, "dim": false})"), base).dimsRest);
}

TEST_F(MCPOperationsFrame, MarksAreFoundByAUniquePrefixLongerThanFiveCharacters)
{
    Annotation first = Annotation::make(AnnotationKind::box, Rect(0, 0, 0.1, 0.1), AnnotationColor::blue);
    first.id = QUuid::fromString(QStringLiteral("{ABCDEF12-0000-4000-8000-000000000001}"));
    Annotation second = first;
    // Both ids begin with ABCDEF and differ from the seventh character on, 1 against 3. Six
    // characters therefore match both marks and seven match one.
    second.id = QUuid::fromString(QStringLiteral("{ABCDEF34-0000-4000-8000-000000000002}"));
    state.annotations = { first, second };
    const auto find = [&](const std::string& id) {
        return MCPOperations::findMark(Json { { "mark_id", id } }, state).id;
    };
    EXPECT_EQ(find("abcdef12-0000-4000-8000-000000000001"), first.id);
    EXPECT_EQ(find("abcdef3"), second.id);
    // "id" works in place of "mark_id", and letters match in either case.
    EXPECT_EQ(MCPOperations::findMark(parsed(R"({"id": "ABCDEF1"})"), state).id, first.id);
    EXPECT_EQ(failure([&] { find("abcdef"); }), "mark_id abcdef matches several marks.");
    // Five characters are too short to pick a mark. With two candidates the message still speaks
    // of several matches.
    EXPECT_EQ(failure([&] { find("abcde"); }), "mark_id abcde matches several marks.");
    // With one mark left, six characters are enough, while five fail as not found even though the
    // mark does begin with them.
    state.annotations = { first };
    EXPECT_EQ(find("abcdef"), first.id);
    EXPECT_EQ(failure([&] { find("abcde"); }), "No mark abcde.");
    EXPECT_EQ(failure([&] { find("ffffff"); }), "No mark ffffff.");
    // A number isn't turned into text; it is treated as if the id had not been given.
    EXPECT_EQ(failure([&] { MCPOperations::findMark(parsed(R"({"mark_id": 5})"), state); }), "Needs \"mark_id\".");
}
