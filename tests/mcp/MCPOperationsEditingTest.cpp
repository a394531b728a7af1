/*
 * Changes marks that are already in an edit state with move and update operations, and checks what
 * is stored afterwards. The tests put their marks into the state directly, address them by the
 * start of their id and look them up again by the full id, since an operation changes the stored
 * mark and not the test's own copy. Changes build up over a test, so expected values often start
 * from the previous step. Requests that are refused, or that do not apply to a kind of mark, are
 * checked by comparing the whole state with an earlier copy.
 */
#include "support/OperationFixtures.h"
#include "mcp/MCPOperations.h"
#include "model/DeviceFrameNotices.h"
#include "render/ImageLayerStore.h"

#include <gtest/gtest.h>

using namespace pixoranda;
using namespace pixoranda::testing;

namespace {

// 2000 × 1000 pixels.
class MarkEditing : public ::testing::Test {
protected:
    // Initialised before the two members that are built from it, so it has to stay first.
    std::shared_ptr<const Capture> capture = captureWithElements(2000, 1000, {});
    MCPOperations operations = operationsOn(capture);
    EditState state = plainState(*capture);

    MCPOperationResult apply(const std::string& operation)
    {
        const std::string list = "[" + operation + "]";
        return applyText(operations, list.c_str(), state).at(0);
    }
    // Six characters of the id are enough to find a mark. The fields come after a comma, so at
    // least one has to be given.
    static std::string move(const Annotation& mark, const std::string& fields)
    {
        return R"({"op": "move", "mark_id": ")" + markIDText(mark.id).substr(0, 6) + "\", " + fields + "}";
    }
    static std::string update(const Annotation& mark, const std::string& fields)
    {
        return R"({"op": "update", "mark_id": ")" + markIDText(mark.id).substr(0, 6) + "\", " + fields + "}";
    }
    // The mark must still be in the state, because the result of the search is dereferenced
    // unchecked. The reference is into the vector, so it should be read before an operation adds
    // or removes marks.
    const Annotation& stored(const Annotation& mark) const
    {
        return *std::ranges::find_if(state.annotations, [&](const Annotation& m) { return m.id == mark.id; });
    }
    static Annotation markOf(AnnotationKind kind, Rect frame)
    {
        return Annotation::make(kind, frame, AnnotationColor::blue);
    }
};

// Fractions are sums of rounded numbers, so they are compared with a tiny allowance.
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
    // The result carries the full id even though the request gave only its beginning.
    EXPECT_EQ(moved.markID, markIDText(box.id));
    // 100 of 2000 pixels is 0.05 and -50 of 1000 is -0.05, so (0.1, 0.1) becomes (0.15, 0.05).
    expectNear(state.annotations[0].frame, Rect(0.15, 0.05, 0.2, 0.2));
    EXPECT_TRUE(apply(move(box, R"("dx": 0.05, "dy": 0, "units": "fraction")")).ok);
    expectNear(state.annotations[0].frame, Rect(0.2, 0.05, 0.2, 0.2));
    EXPECT_TRUE(apply(move(onCanvas, R"("dx": 0.1, "dy": 0.2, "units": "pixels", "layer": "shot")")).ok);
    // Marks on the canvas move by fractions of it whatever units and layer say: 0.5 + 0.1 and 0.5
    // + 0.2. As pixels, the same numbers would hardly move the mark.
    expectNear(state.annotations[1].frame, Rect(0.6, 0.7, 0.1, 0.1));

    const EditState before = state;
    // Both distances are required; a missing one is not taken as 0.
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
    // The copy needs an id of its own, or operations meant for one lens would find the other.
    glass.id = QUuid::createUuid();
    glass.loupe = LoupeStyle {};
    state.annotations = { text, highlight, arrow, callout, glass };

    ASSERT_TRUE(apply(move(text, R"("dx": 200, "dy": 100)")).ok);
    // 200 of 2000 and 100 of 1000 pixels are both 0.1, and the tip moves by as much as the label.
    EXPECT_EQ(state.annotations[0].tip, (Point { 0.2, 0.2 }));
    expectNear(state.annotations[0].frame, Rect(0.3, 0.3, 0, 0));
    EXPECT_EQ(state.annotations[1].attachedTo, text.id);
    // The highlight is placed from the measured text and not shifted by the same distance, hence
    // the wide allowance of 0.05.
    EXPECT_NEAR(state.annotations[1].frame.origin.x, 0.3, 0.05); // laid out on its text again

    ASSERT_TRUE(apply(move(arrow, R"("dx": 0.1, "dy": 0.1, "units": "fraction")")).ok);
    // All the points of an arrow shift by 0.1, the bend in the middle included, so it keeps its
    // shape.
    const std::vector<Point> points = *state.annotations[2].points;
    EXPECT_NEAR(points[0].x, 0.2, 1e-12);
    EXPECT_NEAR(points[1].y, 0.4, 1e-12);
    EXPECT_NEAR(points[2].x, 0.4, 1e-12);

    ASSERT_TRUE(apply(move(callout, R"("dx": 0.1, "dy": 0, "units": "fraction")")).ok);
    expectNear(state.annotations[3].frame, Rect(0.7, 0.1, 0.2, 0.2));
    // A callout may be dragged away from its spot, so the source stays where it was.
    EXPECT_EQ(state.annotations[3].source, callout.source);
    ASSERT_TRUE(apply(move(glass, R"("dx": 0.1, "dy": 0, "units": "fraction")")).ok);
    // Glass lies over its spot, so the source goes along: 0.5 + 0.1 = 0.6.
    expectNear(*state.annotations[4].source, Rect(0.6, 0.5, 0.05, 0.05));
}

TEST_F(MarkEditing, UpdatedColoursWeightsAndRotationsFollowTheKind)
{
    const Annotation box = markOf(AnnotationKind::box, Rect(0.1, 0.1, 0.2, 0.2));
    Annotation text = markOf(AnnotationKind::text, Rect(0.5, 0.5, 0, 0));
    text.text = QStringLiteral("Note");
    const Annotation circle = markOf(AnnotationKind::circle, Rect(0.3, 0.3, 0.1, 0.1));
    state.annotations = { box, text, circle };

    const MCPOperationResult hex = apply(update(box, R"("color": "#00ff00", "weight": "large")"));
    EXPECT_TRUE(hex.ok);
    EXPECT_EQ(hex.markID, markIDText(box.id));
    // A hex colour is stored beside the palette colour and does not replace it.
    EXPECT_EQ(stored(box).color, AnnotationColor::blue);
    EXPECT_EQ(stored(box).colorHex, QStringLiteral("#00FF00"));
    EXPECT_EQ(stored(box).weight, StrokeWeight::large);
    ASSERT_TRUE(apply(update(box, R"("color": "red")")).ok);
    EXPECT_EQ(stored(box).color, AnnotationColor::red);
    // A palette colour has to clear the hex value, or two different colours would be stored for
    // one mark.
    EXPECT_EQ(stored(box).colorHex, std::nullopt);

    ASSERT_TRUE(apply(update(text, R"("color": "#112233", "weight": "large")")).ok);
    // Texts keep their hex colour in the text style and not on the mark. They have no stroke, so a
    // valid weight is accepted and dropped.
    EXPECT_EQ(stored(text).colorHex, std::nullopt);
    ASSERT_TRUE(stored(text).textStyle);
    EXPECT_EQ(stored(text).textStyle->colorHex, QStringLiteral("#112233"));
    EXPECT_EQ(stored(text).weight, std::nullopt);

    // A misspelt weight is refused for each of these kinds, even for the text, which would ignore
    // a correct one.
    for (const Annotation& mark : { box, text, circle }) {
        const EditState before = state;
        EXPECT_EQ(apply(update(mark, R"("weight": "bold")")).message, "weight: small, medium or large.");
        EXPECT_EQ(state, before);
    }

    struct Case { Annotation mark; const char* fields; std::optional<double> rotation; const char* error; };
    // A null error means that the operation succeeds. The circle is refused and keeps no rotation,
    // 0 is stored as a value and not as none, and 370 is brought down to 10.
    for (const auto& [mark, fields, rotation, error] : std::initializer_list<Case> {
             { circle, R"("rotation": 30)", std::nullopt, "Only text, boxes and images can rotate." },
             { box, R"("rotation": 30)", 30.0, nullptr },
             { text, R"("rotation": 0)", 0.0, nullptr },
             { text, R"("rotation": 370)", 10.0, nullptr },
         }) {
        const MCPOperationResult result = apply(update(mark, fields));
        EXPECT_EQ(result.ok, error == nullptr) << fields;
        if (error) {
            EXPECT_EQ(result.message, error);
        }
        EXPECT_EQ(stored(mark).rotation, rotation) << fields;
    }
}

TEST_F(MarkEditing, UpdatedTextsKeepOneHighlightJustBeforeThem)
{
    const Annotation box = markOf(AnnotationKind::box, Rect(0.1, 0.1, 0.2, 0.2));
    Annotation text = markOf(AnnotationKind::text, Rect(0.5, 0.5, 0, 0));
    text.text = QStringLiteral("Note");
    state.annotations = { box, text };
    // Searches the state anew on each call, so it shows the highlights as they are after the
    // latest operation.
    const auto highlights = [&] {
        std::vector<Annotation> found;
        for (const Annotation& mark : state.annotations)
            if (mark.attachedTo == text.id)
                found.push_back(mark);
        return found;
    };

    ASSERT_TRUE(apply(update(text, R"("highlight": true, "text": "Changed", "size": 200, "italic": true)")).ok);
    ASSERT_EQ(state.annotations.size(), 3u);
    // The highlight is put in at place 1, after the box and straight before its text, which moves
    // on to place 2.
    EXPECT_EQ(state.annotations[1].kind, AnnotationKind::highlight);
    EXPECT_EQ(state.annotations[1].color, AnnotationColor::yellow);
    EXPECT_EQ(state.annotations[1].attachedTo, text.id);
    EXPECT_EQ(state.annotations[2].id, text.id);
    EXPECT_EQ(stored(text).text, QStringLiteral("Changed"));
    // A font size of 200 is lowered to 96 instead of being refused.
    EXPECT_EQ(stored(text).textStyle->size, 96);
    EXPECT_TRUE(stored(text).textStyle->italic);

    ASSERT_TRUE(apply(update(text, R"("highlight": "#ff0000")")).ok);
    // A new colour does not add a second highlight; there is still one, in the same place.
    ASSERT_EQ(highlights().size(), 1u);
    EXPECT_EQ(highlights()[0].colorHex, QStringLiteral("#FF0000"));
    EXPECT_EQ(state.annotations[1].attachedTo, text.id);

    const EditState before = state;
    // The colour is checked before anything is changed, so the highlight that is there survives a
    // wrong one.
    EXPECT_FALSE(apply(update(text, R"("highlight": "rouge")")).ok);
    EXPECT_EQ(state, before);
    ASSERT_TRUE(apply(update(text, R"("highlight": false)")).ok);
    EXPECT_TRUE(highlights().empty());
    EXPECT_EQ(state.annotations.size(), 2u);
    // Highlights and fonts belong to texts only.
    ASSERT_TRUE(apply(update(box, R"("highlight": true, "text": "x", "font": "Nowhere Sans")")).ok);
    // For a box these fields are ignored, even a font that does not exist, and the operation still
    // succeeds.
    EXPECT_EQ(state.annotations.size(), 2u);
}

// A label's text has one bound, whether it comes with a new label or replaces the text of one:
// counted in characters, so a text of emoji takes as many as a text of letters.
TEST_F(MarkEditing, ChangedTextsHaveTheSameBoundAsNewLabels)
{
    Annotation text = markOf(AnnotationKind::text, Rect(0.5, 0.5, 0, 0));
    text.text = QStringLiteral("Note");
    state.annotations = { text };
    // Each of these takes four bytes in UTF-8 and two units in a QString. The 10,000 of them make
    // 40,000 bytes and 20,000 units, so a limit counted in either would refuse the text.
    std::string emoji;
    for (int i = 0; i < 10'000; ++i)
        emoji += "\xF0\x9F\x98\x80";
    struct Case { std::string text; bool accepted; };
    // Both kinds of text are tried at exactly 10,000 characters and at one more.
    for (const auto& [words, accepted] : std::initializer_list<Case> {
             { std::string(10'000, 'a'), true }, { emoji, true }, { std::string(10'001, 'a'), false }, { emoji + "a", false } }) {
        // The same words go through an update and through a new label, so a bound that differed
        // between the two would show.
        for (const std::string& operation : { update(text, R"("text": ")" + words + "\""),
                 R"({"op": "text", "text": ")" + words + R"(", "point": [10, 10]})" }) {
            const EditState before = state;
            const MCPOperationResult result = apply(operation);
            EXPECT_EQ(result.ok, accepted) << operation.substr(0, 40) << " of " << words.size() << " bytes";
            if (accepted)
                continue;
            EXPECT_EQ(result.message, "text: at most 10000 characters.");
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both states, with their
            // very long texts, when they differ.
            EXPECT_TRUE(state == before) << "a refused text changed the state";
        }
    }
    // The emoji were the last text accepted, so neither of the refused ones after them may have
    // replaced it.
    EXPECT_TRUE(stored(text).text == QString::fromStdString(emoji)) << "the last accepted text is not the one stored";
}

TEST_F(MarkEditing, MagnifierZoomSizesTheSpotAndTheLookMovesTheLens)
{
    // The shot is 1000 × 500 points.
    Annotation lens = markOf(AnnotationKind::magnifier, Rect(0.4, 0.2, 0.2, 0.4));
    // The lens is 200 × 200 points and its source 50 × 50, around (0.125, 0.65).
    lens.loupe = LoupeStyle { .look = LoupeStyle::Look::classic };
    lens.source = Rect(0.1, 0.6, 0.05, 0.1);
    Annotation tiny = markOf(AnnotationKind::magnifier, Rect(0.8, 0.8, 0.02, 0.04));
    tiny.loupe = lens.loupe;
    state.annotations = { lens, tiny };

    ASSERT_TRUE(apply(update(lens, R"("zoom": 2)")).ok);
    // The lens keeps its size and the source gives way: 200 / 2 = 100 points, or 0.1 × 0.2, around
    // the same middle as before.
    expectNear(*stored(lens).source, Rect(0.125 - 0.05, 0.65 - 0.1, 0.1, 0.2));
    EXPECT_NEAR(stored(lens).frame.width(), 0.2, 1e-12);
    ASSERT_TRUE(apply(update(tiny, R"("zoom": 8)")).ok);
    // A lens of 20 points at zoom 8 would show only 2.5, so the source is raised to 16 points.
    EXPECT_NEAR(stored(tiny).source->width() * 1000, 16, 1e-9);
    for (const char* zoom : { R"("zoom": 0.5)", R"("zoom": 9)" })
        EXPECT_EQ(apply(update(lens, zoom)).message, "zoom: 1.2 to 8 (glass offers 1.5, 2, 3 or 4).");

    // Glass lies over its spot; the spot of a lens 2× wider than it stays.
    ASSERT_TRUE(apply(update(lens, R"("look": "GLASS")")).ok);
    // The look is recognised in capitals too.
    EXPECT_EQ(stored(lens).loupe->look, LoupeStyle::Look::glass);
    EXPECT_NEAR(stored(lens).frame.midX(), stored(lens).source->midX(), 1e-12);
    EXPECT_NEAR(stored(lens).frame.midY(), stored(lens).source->midY(), 1e-12);
    EXPECT_NEAR(stored(lens).source->width(), 0.1, 1e-12);
    // Back beside it: pushed clear of the spot.
    ASSERT_TRUE(apply(update(lens, R"("look": "classic", "placement": "callout")")).ok);
    // Copies, so that the distance is worked out from one and the same state of the lens.
    const Rect frame = stored(lens).frame;
    const Rect spot = *stored(lens).source;
    // Measured in points between the two middles: half of both widths plus a gap of 12. For a lens
    // of 200 and a spot of 100 that is 162.
    EXPECT_GE(std::hypot((frame.midX() - spot.midX()) * 1000, (frame.midY() - spot.midY()) * 500),
        (frame.width() + spot.width()) * 1000 / 2 + 12 - 1e-9);
    EXPECT_EQ(apply(update(lens, R"("look": "mirror")")).message, "look: glass or classic.");

    // A lens 20 times its spot put in place gets a spot of half its size.
    Annotation wide = markOf(AnnotationKind::magnifier, Rect(0.1, 0.1, 0.2, 0.4));
    wide.source = Rect(0.5, 0.5, 0.01, 0.02);
    state.annotations.push_back(wide);
    ASSERT_TRUE(apply(update(wide, R"("placement": "in_place")")).ok);
    // Asking for a placement also makes the lens a classic one.
    EXPECT_EQ(stored(wide).loupe, (LoupeStyle { .look = LoupeStyle::Look::classic, .placement = LoupeStyle::Placement::inPlace }));
    // The source was 10 points for a lens of 200. It becomes 100 points, or 0.1 × 0.2, around its
    // old middle (0.505, 0.51).
    expectNear(*stored(wide).source, Rect(0.505 - 0.05, 0.51 - 0.1, 0.1, 0.2));
    // Here the lens moves to its spot, not the spot to the lens.
    EXPECT_NEAR(stored(wide).frame.midX(), 0.505, 1e-12);

    const Annotation box = markOf(AnnotationKind::box, Rect(0.1, 0.1, 0.2, 0.2));
    state.annotations.push_back(box);
    const EditState before = state;
    // Fields of other kinds of mark are no error; they are accepted and change nothing.
    EXPECT_TRUE(apply(update(box, R"("look": "glass", "zoom": 3, "curved": true)")).ok);
    EXPECT_EQ(state, before);
}

TEST_F(MarkEditing, UpdatedPicturesKeepTheirLimitsAndRefitToTheirDevice)
{
    // The mark holds only an id; the pixels go into the shared store, where the operation finds
    // the picture's size.
    const auto picture = [](int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        Annotation mark = Annotation::make(AnnotationKind::image, Rect(0.1, 0.2, 0.2, 0.2), AnnotationColor::blue);
        mark.imageID = ImageLayerStore::shared().store(image);
        return mark;
    };
    const Annotation wide = picture(400, 200);
    const Annotation phone = picture(1170, 2532);
    state.annotations = { wide, phone };

    ASSERT_TRUE(apply(update(wide, R"("opacity": 0, "corner_radius": 500, "border": true, "rotation": 45)")).ok);
    ASSERT_TRUE(stored(wide).imageStyle);
    // Values outside their range are clamped, 0 to 0.1 and 500 to 200. The shadow was not
    // mentioned and stays on.
    EXPECT_EQ(stored(wide).imageStyle->opacity, 0.1);
    EXPECT_EQ(stored(wide).imageStyle->cornerRadius, 200);
    EXPECT_TRUE(stored(wide).imageStyle->border);
    EXPECT_TRUE(stored(wide).imageStyle->shadow);
    EXPECT_EQ(stored(wide).rotation, 45);

    const EditState before = state;
    // The frame is refused by the shape of the picture itself, whose size the message names.
    EXPECT_EQ(apply(update(wide, R"("device": "phone")")).message,
        std::string(deviceMismatchSentence(DeviceFrame::Kind::phone)) + " This picture is 400\u00D7200 px; use \"laptop\".");
    EXPECT_EQ(state, before);

    ASSERT_TRUE(apply(update(phone, R"("device": "phone", "status_bar": "off")")).ok);
    const ImageLayerStyle style = *stored(phone).imageStyle;
    EXPECT_EQ(style.device, DeviceFrame::Kind::phone);
    EXPECT_EQ(style.statusBar, DeviceFrame::StatusBarMode::off);
    const QImage original = *ImageLayerStore::shared().image(*phone.imageID);
    // The expected size comes from the same device layout, with the status bar off as in the
    // request.
    const Size framed = forImageLayer(DeviceFrame::Kind::phone, DeviceFrame::StatusBarMode::off, original)
                            .layout(Size { 1170, 2532 }).canvas;
    const Rect frame = stored(phone).frame;
    // The left edge, the width and the vertical middle (0.2 + 0.1 = 0.3) stay; only the height
    // changes, to make room for the device.
    EXPECT_NEAR(frame.minX(), 0.1, 1e-12);
    EXPECT_NEAR(frame.width(), 0.2, 1e-12);
    EXPECT_NEAR(frame.midY(), 0.3, 1e-12);
    // Width × 1000 points by height × 500 points has the framed picture's aspect.
    EXPECT_NEAR(frame.height() * 500 / (frame.width() * 1000), framed.height / framed.width, 1e-9);
}

TEST_F(MarkEditing, CurvedSwitchesArrowsOnly)
{
    Annotation arrow = markOf(AnnotationKind::arrow, Rect(0.1, 0.1, 0.3, 0.3));
    arrow.points = std::vector<Point> { { 0.1, 0.1 }, { 0.4, 0.4 } };
    state.annotations = { arrow };
    ASSERT_TRUE(apply(update(arrow, R"("curved": true)")).ok);
    // Curving a straight arrow adds a third point for the bend, and switching it off takes that
    // point out again.
    EXPECT_EQ(stored(arrow).points->size(), 3u);
    ASSERT_TRUE(apply(update(arrow, R"("curved": false, "weight": "small")")).ok);
    EXPECT_EQ(stored(arrow).points->size(), 2u);
    EXPECT_EQ(stored(arrow).weight, StrokeWeight::small);
    // Here "id" is read just like "mark_id".
    EXPECT_EQ(apply(R"({"op": "update", "id": "ABCDEF12", "color": "red"})").message, "No mark ABCDEF12.");
}
