/*
 * Runs drawing operations written as JSON against a capture and checks the marks they leave:
 * labels, magnifier lenses, pencil strokes and placed pictures. The fixture wraps one operation in
 * a list, applies it to an edit state that the whole test shares, and the test then reads the
 * newest mark or the list of marks. Accepted marks pile up in that state, while a refused
 * operation has to leave it exactly as it was. Positions are stored as fractions of the shot, so
 * expected values are mostly worked out in points and divided by 1000 across and 500 down. The
 * last fixture adds a temporary home folder, from which picture files are read.
 */
#include "support/OperationFixtures.h"
#include "support/PictureFiles.h"
#include "mcp/MCPOperations.h"
#include "model/TextBlock.h"
#include "render/ImageLayerStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

// 2000 × 1000 pixels, 1000 × 500 points. Element 0 is 200 × 50 points in the middle, element 1
// touches the left edge, element 2 is 300 × 100 points.
class DrawnMarks : public ::testing::Test {
protected:
    // Has to stay the first member: members are initialised in the order they are declared, and
    // the two below are built from it.
    std::shared_ptr<const Capture> capture
        = captureWithElements(2000, 1000, { Rect(0.4, 0.4, 0.2, 0.1), Rect(0, 0.45, 0.05, 0.1), Rect(0.1, 0.1, 0.3, 0.2) });
    MCPOperations operations = operationsOn(capture);
    EditState state = plainState(*capture);

    // Changes the fixture's state in place, so a second call works on the marks the first one
    // left.
    MCPOperationResult apply(const std::string& operation)
    {
        const std::string list = "[" + operation + "]";
        return applyText(operations, list.c_str(), state).at(0);
    }
    // Needs at least one mark. The reference points into the vector and may dangle once another
    // operation adds a mark, so tests that go on applying take a copy.
    const Annotation& last() const { return state.annotations.back(); }
    // The whole state is compared with a copy taken beforehand, so an operation that fails halfway
    // may not leave a mark or a changed field behind. A missing message is compared as an empty
    // one.
    void expectFailure(const std::string& operation, const std::string& message)
    {
        const EditState before = state;
        const MCPOperationResult result = apply(operation);
        EXPECT_FALSE(result.ok) << operation;
        EXPECT_EQ(result.message.value_or(""), message) << operation;
        EXPECT_EQ(state, before) << operation;
    }
};

// The same family that textOp asks for; with another one the measured sizes would not match the
// labels.
TextStyle inter()
{
    TextStyle style;
    style.family = QStringLiteral("Inter");
    return style;
}

// The label's size in fractions of a 1000 × 500-point shot, as the operation measures it.
Size labelSize(const QString& text, double wrap, Size space = { 1000, 500 })
{
    // The label is 6 points wider and 4 points higher than its measured text. A text of 44 × 16
    // points becomes 50 × 20, which is 0.05 × 0.04 of the shot.
    const Size measured = TextBlock::measure(text, inter(), wrap);
    return { (measured.width + 6) / space.width, (measured.height + 4) / space.height };
}

// The fields follow a comma, so at least one has to be given for the JSON to be valid.
std::string textOp(const std::string& fields) { return R"({"op": "text", "font": "inter", )" + fields + "}"; }

}

TEST_F(DrawnMarks, LabelsSitEightPointsBesideTheirTarget)
{
    // 590 is the wrap width of a label without max_width: 0.6 of the shot's 1000 points, less 10.
    const Size label = labelSize(QStringLiteral("Save"), 590);
    struct Case { const char* position; Point corner; };
    // Element 0 covers 0.4 to 0.6 across and 0.4 to 0.5 down, so its middle is (0.5, 0.45). The
    // gap of 8 points is 0.008 across but 0.016 down. Without a position the label goes above, and
    // the capital in "Above" makes no difference.
    for (const auto& [position, corner] : std::initializer_list<Case> {
             { "", { 0.4, 0.4 - label.height - 8.0 / 500 } },
             { R"("position": "Above",)", { 0.4, 0.4 - label.height - 8.0 / 500 } },
             { R"("position": "below",)", { 0.4, 0.5 + 8.0 / 500 } },
             { R"("position": "left",)", { 0.4 - label.width - 8.0 / 1000, 0.45 - label.height / 2 } },
             { R"("position": "right",)", { 0.6 + 8.0 / 1000, 0.45 - label.height / 2 } },
             { R"("position": "inside",)", { 0.5 - label.width / 2, 0.45 - label.height / 2 } },
             { R"("position": "center",)", { 0.5 - label.width / 2, 0.45 - label.height / 2 } },
         }) {
        ASSERT_TRUE(apply(textOp(std::string(position) + R"( "text": "  Save\n", "at": {"element": 0})")).ok) << position;
        EXPECT_EQ(last().kind, AnnotationKind::text);
        EXPECT_EQ(last().text, QStringLiteral("Save"));
        // Only the corner of a label is stored; its size stays zero and has to be measured from
        // the text.
        EXPECT_EQ(last().frame.size, Size());
        EXPECT_NEAR(last().frame.origin.x, corner.x, 1e-12) << position;
        EXPECT_NEAR(last().frame.origin.y, corner.y, 1e-12) << position;
        EXPECT_EQ(last().wrapWidth, 590);
        EXPECT_EQ(last().textStyle->family, QStringLiteral("Inter"));
    }

    // Points ignore the position; the anchor centres the label on them.
    ASSERT_TRUE(apply(textOp(R"("text": "Save", "position": "below", "point": [1000, 500])")).ok);
    // Plain numbers are pixels: 1000 of 2000 and 500 of 1000 give (0.5, 0.5), which becomes the
    // label's top left corner.
    EXPECT_EQ(last().frame.origin, (Point { 0.5, 0.5 }));
    ASSERT_TRUE(apply(textOp(R"("text": "Save", "anchor": "center", "target": {"point": [1000, 500]})")).ok);
    EXPECT_NEAR(last().frame.origin.x, 0.5 - label.width / 2, 1e-12);
    EXPECT_NEAR(last().frame.origin.y, 0.5 - label.height / 2, 1e-12);

    // Kept inside: pushed back to the left edge, and a label larger than the shot starts at 0.
    ASSERT_TRUE(apply(textOp(R"("text": "Save", "position": "left", "at": {"element": 1})")).ok);
    // Element 1 starts at 0, so a label to its left would get a negative x.
    EXPECT_EQ(last().frame.origin.x, 0);
    ASSERT_TRUE(apply(textOp(R"("text": "Save", "point": [1990, 990])")).ok);
    // 1990 of 2000 is 0.995, too far right for the label to fit, so it is moved back until its far
    // edges touch 1.
    EXPECT_NEAR(last().frame.origin.x, 1 - label.width, 1e-12);
    EXPECT_NEAR(last().frame.origin.y, 1 - label.height, 1e-12);
    ASSERT_TRUE(apply(textOp(R"("text": "A label far wider than this shot", "size": 96, "max_width": 5000, "point": [1000, 500])")).ok);
    // For this label 1 minus its width is negative, and the left edge wins over the right one. Its
    // height still fits, so y stays at 0.5.
    EXPECT_EQ(last().frame.origin, (Point { 0, 0.5 }));

    // Text is trimmed before it is checked, so one of blanks only is refused with the same message
    // as none at all.
    expectFailure(textOp(R"("text": " \n ", "at": {"element": 0})"), "text needs \"text\".");
    expectFailure(textOp(R"("at": {"element": 0})"), "text needs \"text\".");
    expectFailure(textOp(R"("text": "Save", "at": {"element": 9})"), "No element 9 (use ids from pixoranda_inspect).");
    expectFailure(textOp(R"("text": "Save")"), "at is missing.");
    expectFailure(textOp(R"("text": "Save", "at": {"rect": [0, 0, 0, 5]})"), "at: width and height must be positive.");
    expectFailure(textOp(R"("text": "Save", "max_width": 1e300, "at": {"element": 0})"), "max_width: the number is out of range.");
}

TEST_F(DrawnMarks, LabelsWrapRotateAndTakeTheirHighlight)
{
    ASSERT_TRUE(apply(textOp(R"("text": "Save", "max_width": 30, "point": [10, 10])")).ok);
    // A width that is too small is raised to 40 instead of being refused.
    EXPECT_EQ(last().wrapWidth, 40);
    struct Case { double given; double stored; };
    // Angles are brought into the range above -180 up to 180 by whole turns: 370 - 360 = 10 and
    // 190 - 360 = -170, while -180 becomes 180. A tilt as slight as 0.3 is stored as 0.
    for (const auto& [given, stored] : std::initializer_list<Case> { { 370, 10 }, { 190, -170 }, { -180, 180 }, { 0.3, 0 } }) {
        ASSERT_TRUE(apply(textOp(R"("text": "Turn", "point": [10, 10], "rotation": )" + std::to_string(given))).ok);
        EXPECT_EQ(last().rotation, stored) << given;
    }

    // Emptied so that the indices below count from the first highlighted label.
    state.annotations.clear();
    ASSERT_TRUE(apply(textOp(R"("text": "Lit", "color": "#ff0000", "highlight": true, "at": {"element": 0})")).ok);
    ASSERT_EQ(state.annotations.size(), 2u);
    const Annotation& highlight = state.annotations[0];
    const Annotation& text = state.annotations[1];
    EXPECT_EQ(highlight.kind, AnnotationKind::highlight);
    EXPECT_EQ(highlight.color, AnnotationColor::yellow);
    // One operation adds two marks, the highlight first and its text right after it, joined by the
    // text's id.
    EXPECT_EQ(highlight.attachedTo, text.id);
    // Hex colours are stored in capitals beside the palette colour, which keeps its value of blue.
    EXPECT_EQ(text.colorHex, QStringLiteral("#FF0000"));
    EXPECT_EQ(text.color, AnnotationColor::blue);
    ASSERT_TRUE(apply(textOp(R"("text": "Lit", "highlight": "#00ff00", "at": {"element": 0})")).ok);
    // The second pair takes places 2 and 3, with the highlight again in front.
    EXPECT_EQ(state.annotations[2].colorHex, QStringLiteral("#00FF00"));
    ASSERT_TRUE(apply(textOp(R"("text": "Plain", "highlight": false, "at": {"element": 0})")).ok);
    // Two pairs and one label without a highlight make five.
    EXPECT_EQ(state.annotations.size(), 5u);
    // A word that is no colour is an error; it does not count as a plain yes.
    expectFailure(textOp(R"("text": "Lit", "highlight": "glow", "at": {"element": 0})"),
        "colour \"glow\": use a palette name (blue, red, orange, yellow, green, white, black) or \"#RRGGBB\".");

    // On the backdrop both marks are there and the label stays inside the whole canvas.
    state = plainState(*capture);
    // The canvas size is worked out from the state, so the backdrop has to be on before it is
    // asked for.
    state.style.backgroundOn = true;
    const Size canvas = canvasSize(*capture, state);
    // On the backdrop 0.99 is a fraction of the canvas; read as pixels it would put the label near
    // the top left corner. The number 1 switches the highlight on just as true does.
    ASSERT_TRUE(apply(textOp(R"("text": "Edge", "layer": "background", "highlight": 1, "point": [0.99, 0.99])")).ok);
    ASSERT_EQ(state.annotations.size(), 2u);
    EXPECT_TRUE(state.annotations[0].isOnCanvas());
    EXPECT_TRUE(state.annotations[1].isOnCanvas());
    // The wrap width follows the same rule as on the shot, 0.6 of the width less 10, but measured
    // on the canvas.
    const Size label = labelSize(QStringLiteral("Edge"), 0.6 * canvas.width - 10, canvas);
    EXPECT_NEAR(state.annotations[1].frame.origin.x, 1 - label.width, 1e-12);
    EXPECT_NEAR(state.annotations[1].frame.origin.y, 1 - label.height, 1e-12);
}

TEST_F(DrawnMarks, LabelsAreAtMostTenThousandCharacters)
{
    // With the blank at either end this text has 10002 characters. It passes because the limit
    // applies after trimming.
    ASSERT_TRUE(apply(textOp(R"("text": " )" + std::string(10'000, 'a') + R"( ", "point": [10, 10])")).ok);
    expectFailure(textOp(R"("text": ")" + std::string(10'001, 'a') + R"(", "point": [10, 10])"), "text: at most 10000 characters.");
}

TEST_F(DrawnMarks, GlassLensesAreSizedFromTheirSpotAndZoom)
{
    // In points of the 1000 × 500-point shot.
    const auto side = [](const Rect& rect) { return rect.width() * 1000; };
    struct Case { const char* fields; double spot; double lens; double source; };
    // The rows fit one rule: the lens is the spot times the zoom, 2 by default, held between 160
    // and 400 points, so 48 × 2 = 96 becomes 160 and 300 × 2 = 600 becomes 400. A lens_size
    // replaces that, held between 60 and 400. The source is the lens divided by the zoom: 100 /
    // 2.5 = 40 and 384 / 8 = 48.
    for (const auto& [fields, spot, lens, source] : std::initializer_list<Case> {
             { R"("point": [1000, 500])", 48, 160, 80 },
             { R"("point": [1000, 500], "radius": 50)", 100, 200, 100 },
             { R"("spot": {"element": 2})", 300, 400, 200 },
             { R"("point": [1000, 500], "lens_size": 10)", 48, 60, 30 },
             { R"("point": [1000, 500], "lens_size": 1000)", 48, 400, 200 },
             { R"("point": [1000, 500], "zoom": 2.5, "lens_size": 100)", 48, 100, 40 },
             { R"("point": [1000, 500], "zoom": 8)", 48, 384, 48 },
             { R"("point": [1000, 500], "lens_at": {"point": [10, 10]}, "placement": "callout")", 48, 160, 80 },
         }) {
        ASSERT_TRUE(apply(std::string(R"({"op": "magnifier", )") + fields + "}").ok) << fields;
        const Annotation& mark = last();
        EXPECT_EQ(mark.kind, AnnotationKind::magnifier);
        EXPECT_EQ(mark.color, AnnotationColor::sky);
        EXPECT_EQ(mark.loupe->look, LoupeStyle::Look::glass);
        // The lens is square in points, not in fractions: 160 points are 0.16 across but 0.32
        // down.
        EXPECT_NEAR(side(mark.frame), lens, 1e-9) << fields;
        EXPECT_NEAR(mark.frame.height() * 500, lens, 1e-9) << fields;
        EXPECT_NEAR(side(*mark.source), source, 1e-9) << fields;
        EXPECT_NEAR(mark.frame.midX(), mark.source->midX(), 1e-12) << fields;
        EXPECT_NEAR(mark.frame.midY(), mark.source->midY(), 1e-12) << fields;
        (void)spot;
    }
    // The last row asked for a lens elsewhere and for a callout; glass ignores both and stays over
    // its spot.
    EXPECT_NEAR(last().frame.midX(), 0.5, 1e-12);
    // One value on either side of the allowed range; zooms outside it are refused, unlike lens
    // sizes, which are clamped.
    for (const char* zoom : { "1", "9" })
        expectFailure(std::string(R"({"op": "magnifier", "point": [10, 10], "zoom": )") + zoom + "}",
            "zoom: 1.2 to 8 (glass offers 1.5, 2, 3 or 4).");
    expectFailure(R"({"op": "magnifier", "look": "fisheye", "point": [10, 10]})", "look: glass or classic.");
    // Layer names have to match in case, and the message repeats the word as it was written.
    expectFailure(R"({"op": "magnifier", "rect": [0, 0, 10, 10], "layer": "Background"})",
        "layer \"Background\": use screenshot or background.");
    expectFailure(R"({"op": "magnifier"})", "spot is missing.");
}

TEST_F(DrawnMarks, ClassicLensesGoBesideTheirSpotOrWhereTheyAreAsked)
{
    ASSERT_TRUE(apply(R"({"op": "magnifier", "look": "classic", "spot": {"element": 0}, "color": "red"})").ok);
    // A copy, since the operations below add marks to the vector that last() refers into.
    Annotation mark = last();
    // The spot is made square: 200 points.
    EXPECT_NEAR(mark.source->width() * 1000, 200, 1e-9);
    EXPECT_NEAR(mark.source->midX(), 0.5, 1e-12);
    // Fractions across and down have different lengths, so both are turned into points before the
    // distance is taken.
    const double apart = std::hypot((mark.frame.midX() - 0.5) * 1000, (mark.frame.midY() - 0.45) * 500);
    // Half of both widths is where two circles would touch, and 12 points of gap come on top. A
    // lens of 400 points beside this spot of 200 would have to be at least 312 away. The tiny
    // allowance is for rounding.
    EXPECT_GE(apart, (mark.frame.width() + mark.source->width()) * 1000 / 2 + 12 - 1e-9);
    EXPECT_EQ(mark.color, AnnotationColor::red);

    ASSERT_TRUE(apply(R"({"op": "magnifier", "look": "classic", "point": [1000, 500], "lens_size": 100, "lens_at": {"point": [1100, 500]}})").ok);
    mark = last();
    // lens_at gives the middle of the lens: 1100 of 2000 pixels is 0.55.
    EXPECT_NEAR(mark.frame.midX(), 0.55, 1e-12);
    EXPECT_NEAR(mark.frame.midY(), 0.5, 1e-12);
    EXPECT_NEAR(mark.frame.width() * 1000, 100, 1e-9);

    ASSERT_TRUE(apply(R"({"op": "magnifier", "look": "classic", "placement": "in_place", "point": [1000, 500], "zoom": 4})").ok);
    mark = last();
    EXPECT_NEAR(mark.frame.midX(), 0.5, 1e-12);
    EXPECT_NEAR(mark.frame.midY(), 0.5, 1e-12);
    // In place, the lens shows a source a quarter of its width at zoom 4, both around the same
    // middle.
    EXPECT_NEAR(mark.source->width() * 4, mark.frame.width(), 1e-12);
    EXPECT_EQ(mark.loupe->placement, LoupeStyle::Placement::inPlace);
    expectFailure(R"({"op": "magnifier", "look": "classic", "point": [10, 10], "lens_at": {"element": 7}})",
        "No element 7 (use ids from pixoranda_inspect).");
}

TEST_F(DrawnMarks, PencilPointsArePairsClampedToThePicture)
{
    ASSERT_TRUE(apply(R"({"op": "pencil", "points": [[10, 20, 30], [200, 100], [3000, -4]], "color": "green", "weight": "small"})").ok);
    EXPECT_EQ(last().kind, AnnotationKind::pencil);
    // The entry with three numbers is left out. 200 of 2000 and 100 of 1000 give (0.1, 0.1), and
    // (3000, -4) is clamped to the corner (1, 0).
    EXPECT_EQ(last().points, (std::vector<Point> { { 0.1, 0.1 }, { 1, 0 } }));
    // The frame is the box around the points kept: 0.1 to 1 across and 0 to 0.1 down.
    EXPECT_EQ(last().frame, Rect(0.1, 0, 0.9, 0.1));
    EXPECT_EQ(last().weight, StrokeWeight::small);
    EXPECT_EQ(last().color, AnnotationColor::green);
    ASSERT_TRUE(apply(R"({"op": "pencil", "points": [[0.5, 0.5], [0.6, 0.7]], "units": "fraction", "rotation": 30})").ok);
    EXPECT_EQ(last().weight, StrokeWeight::medium);
    // Strokes cannot be turned; the rotation is dropped without an error.
    EXPECT_EQ(last().rotation, std::nullopt);
    EXPECT_EQ(last().points->back(), (Point { 0.6, 0.7 }));

    const std::string needs = "pencil needs \"points\": [[x, y], \u2026].";
    for (const char* points : { "[[1, 2]]", R"([[1, 2], "x"])", "[]", R"("1, 2")" })
        expectFailure(std::string(R"({"op": "pencil", "points": )") + points + "}", needs);
    // Two lists are there, but the second holds one number, which gets a message of its own.
    expectFailure(R"({"op": "pencil", "points": [[1, 2], [3]]})", "pencil: points must be [x, y] pairs.");
    expectFailure(R"({"op": "pencil", "points": [[1, 2], [3, 4]], "weight": "thick"})", "weight: small, medium or large.");

    // Builds a list of pixel points; the remainders keep each of them inside the 2000 × 1000
    // picture, so clamping plays no part.
    const auto walk = [](int count) {
        std::string list = "[";
        for (int i = 0; i < count; ++i)
            list += (i ? ",[" : "[") + std::to_string(i % 2000) + "," + std::to_string(i % 1000) + "]";
        return list + "]";
    };
    ASSERT_TRUE(apply(R"({"op": "pencil", "points": )" + walk(5000) + "}").ok);
    EXPECT_EQ(last().points->size(), 5000u);
    expectFailure(R"({"op": "pencil", "points": )" + walk(5001) + "}", "pencil: at most 5000 points.");
}

TEST_F(DrawnMarks, PicturesFromOtherSessionsArePlacedByTheirTargetAndWidth)
{
    std::map<std::string, QImage> sessions;
    sessions["big"] = QImage(6000, 3000, QImage::Format_ARGB32_Premultiplied);
    sessions["big"].fill(Qt::red);
    sessions["phone"] = QImage(1170, 2532, QImage::Format_ARGB32_Premultiplied);
    sessions["phone"].fill(Qt::blue);
    // An id that is not in the map yields no picture, which the operation has to report as an
    // unknown session.
    operations.renderSession = [&](const std::string& id) -> std::optional<QImage> {
        const auto it = sessions.find(id);
        return it == sessions.end() ? std::nullopt : std::optional(it->second);
    };

    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "big"})").ok);
    const Annotation big = last();
    EXPECT_EQ(big.kind, AnnotationKind::image);
    EXPECT_FALSE(big.isOnCanvas());
    // Large pictures are scaled down before they are stored: 6000 × 3000 becomes 4000 × 2000.
    EXPECT_EQ(ImageLayerStore::shared().image(*big.imageID)->size(), QSize(4000, 2000));
    // 0.35 of 1000 points wide, half as high: 175 of 500 points.
    EXPECT_NEAR(big.frame.width(), 0.35, 1e-12);
    EXPECT_NEAR(big.frame.height(), 0.35, 1e-12);
    EXPECT_EQ(big.frame.center(), (Point { 0.5, 0.5 }));
    EXPECT_EQ(big.imageStyle, ImageLayerStyle {});

    ASSERT_TRUE(apply(R"({"op": "image", "session_id": "big", "width": 0.01, "units": "fraction", "opacity": 0, "rotation": 370})").ok);
    // Too small a width is raised to 0.02 and an opacity of 0 to 0.1, so the picture cannot
    // vanish.
    EXPECT_NEAR(last().frame.width(), 0.02, 1e-12);
    EXPECT_NEAR(last().frame.midX(), 0.5, 1e-12);
    EXPECT_EQ(last().imageStyle->opacity, 0.1);
    EXPECT_EQ(last().rotation, 10);
    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "big", "width": 400, "at": {"point": [200, 200]}})").ok);
    EXPECT_NEAR(last().frame.width(), 0.2, 1e-12);
    EXPECT_NEAR(last().frame.midX(), 0.1, 1e-12);

    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "big", "at": {"element": 2}, "shadow": false, "border": true})").ok);
    // The picture takes the element's corner and width, but keeps its own shape: 300 points wide
    // means 150 high, which is 0.3 of the shot and more than the element's 0.2.
    EXPECT_NEAR(last().frame.minX(), 0.1, 1e-12);
    EXPECT_NEAR(last().frame.minY(), 0.1, 1e-12);
    EXPECT_NEAR(last().frame.width(), 0.3, 1e-12);
    EXPECT_NEAR(last().frame.height(), 0.3, 1e-12);
    EXPECT_FALSE(last().imageStyle->shadow);
    EXPECT_TRUE(last().imageStyle->border);

    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "phone", "device": "phone"})").ok);
    EXPECT_EQ(last().imageStyle->device, DeviceFrame::Kind::phone);
    EXPECT_EQ(last().imageStyle->cornerRadius, 0);
    const Size framed = MCPOperations::framedPictureSize(sessions["phone"], *last().imageStyle);
    // The frame follows the shape of the picture with its device around it, not of the bare
    // screenshot.
    EXPECT_NEAR(last().frame.height() * 500 / (last().frame.width() * 1000), framed.height / framed.width, 1e-9);
    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "phone", "device": "phone", "corner_radius": 300})").ok);
    EXPECT_EQ(last().imageStyle->cornerRadius, 200);

    // With the backdrop on, pictures go onto it unless told otherwise.
    state.style.backgroundOn = true;
    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "big"})").ok);
    EXPECT_TRUE(last().isOnCanvas());
    // Naming the layer overrides the backdrop's default.
    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "big", "layer": "shot"})").ok);
    EXPECT_FALSE(last().isOnCanvas());

    // Here "gone" is the id from the request, repeated in the message.
    expectFailure(R"({"op": "image", "shot_id": "gone"})", "No session gone.");
    expectFailure(R"({"op": "image"})", "image needs \"path\" (a file) or \"shot_id\" (another capture).");
    // The size named is that of the scaled-down picture, not the 6000 × 3000 of the session.
    expectFailure(R"({"op": "image", "shot_id": "big", "device": "phone"})",
        "iPhone frame needs a mobile screenshot. Capture your phone with iPhone Mirroring or the iOS Simulator, or open a "
        "phone screenshot. This picture is 4000\u00D72000 px; use \"laptop\".");
    expectFailure(R"({"op": "image", "shot_id": "big", "at": {"element": 0}, "layer": "background"})",
        "Elements are on the screenshot, not the background.");
    expectFailure(R"({"op": "image", "shot_id": "big", "color": "teal"})",
        "colour \"teal\": use a palette name (blue, red, orange, yellow, green, white, black) or \"#RRGGBB\".");
}

TEST_F(DrawnMarks, TwentyPicturesAtMostAndTheLimitComesFirst)
{
    operations.renderSession = [](const std::string&) {
        QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::green);
        return std::optional(picture);
    };
    // Nineteen here and one more below fill the limit exactly, so the next picture is the first to
    // be refused.
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "any"})").ok);
    state.annotations.back().onCanvas = true; // the limit counts both layers
    ASSERT_TRUE(apply(R"({"op": "image", "shot_id": "any", "layer": "background"})").ok);
    // The first two paths could fail for reasons of their own. Getting the limit's message shows
    // that it is checked before the source is looked at.
    for (const char* source : { R"("path": "/etc/passwd.png")", R"("path": "~/Desktop/missing.png")", R"("shot_id": "any")" })
        expectFailure(std::string(R"({"op": "image", )") + source + "}", "A screenshot can have at most 20 pictures.");
}

// Picture files, read from an allowed folder of a home of the test's own.
class PictureFilesOnShots : public DrawnMarks {
protected:
    // Points the process at a home inside the temporary folder. The user-dirs file names the
    // pictures folder there, and XDG_CONFIG_HOME has to be unset or that file would be looked for
    // elsewhere. The old values are saved before they are replaced.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        home = QDir(root.path()).canonicalPath();
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Pictures")));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
        QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
        dirs.close();
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
    }
    // Environment variables belong to the whole process, so later tests would otherwise keep
    // looking in a folder that is gone.
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    // Only for use after an image operation that succeeded, since both the id and the stored
    // picture are dereferenced unchecked.
    QImage placed() const { return *ImageLayerStore::shared().image(*last().imageID); }

    QTemporaryDir root;
    QString home;
    QByteArray savedHome, savedConfig;
};

TEST_F(PictureFilesOnShots, TurnedJpegsArePlacedUprightAndPdfsByTheirFirstPage)
{
    using test::PictureFiles;
    const QImage picture = PictureFiles::quadrants(300, 200);
    ASSERT_TRUE(PictureFiles::writeJpegWithOrientation(home + QStringLiteral("/Pictures/turned.jpg"), picture, 6));
    ASSERT_TRUE(apply(R"({"op": "image", "path": "~/Pictures/turned.jpg"})").ok);
    // The stored pixels are already turned, 200 × 300 instead of 300 × 200. At 350 points wide the
    // picture is 525 high, so a frame may be taller than the 500-point shot.
    EXPECT_EQ(placed().size(), QSize(200, 300));
    // Turned a quarter clockwise, the picture is 0.35 wide and 1.5 times as high in points.
    EXPECT_NEAR(last().frame.height() * 500, 0.35 * 1000 * 1.5, 1e-9);

    ASSERT_TRUE(PictureFiles::write(home + QStringLiteral("/Pictures/page.pdf"), QStringLiteral("application/pdf"), picture));
    ASSERT_TRUE(apply(R"({"op": "image", "path": "~/Pictures/page.pdf"})").ok);
    EXPECT_GT(placed().width(), placed().height());

    // The name passes for a picture but the content does not, so this file fails only when it is
    // decoded.
    QFile text(home + QStringLiteral("/Pictures/fake.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    ImageLayerStore::shared().finishWrites(); // the files of the pictures placed above
    // Counted after pending writes are done; one that finished later would look like a file left
    // by a refused operation.
    const std::size_t stored = QDir(ImageLayerStore::shared().folder()).count();
    expectFailure(R"({"op": "image", "path": "~/Pictures/fake.png"})", "Couldn't read ~/Pictures/fake.png as an image.");
    expectFailure(R"({"op": "image", "path": "/etc/hosts.png"})",
        "For privacy, Pixoranda only reads pictures from Desktop, Downloads, Pictures, Documents or the screenshots folder.");
    EXPECT_EQ(QDir(ImageLayerStore::shared().folder()).count(), stored);
}
