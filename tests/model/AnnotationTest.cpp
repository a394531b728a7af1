/*
 * Pins down how a mark is written to and read from JSON, compared and hashed, along with the
 * tables that give each kind, colour and stroke weight its stored name and properties. Most mark
 * tests begin from one of two samples: everyFieldSet, which fills all fields, or minimalJson,
 * which has just the four required keys. The helpers minimalWith and minimalWithout change one key
 * of the minimal form, so that a result can be traced to that key. The table tests compare whole
 * lists in order, so adding or moving an entry means changing the row here as well.
 */
#include "model/Annotation.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <set>

using namespace pixoranda;

namespace {

// Parsed from lower case, while the JSON form below is expected in upper case; the ids compare by
// value, so both spellings mean the same mark.
const QUuid markId = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
const QUuid textId = QUuid::fromString(QStringLiteral("0b3f7e2a-1111-4c2d-9e8f-123456789abc"));

// Fills in the fields directly because Annotation::make gives each mark a new id, and these tests
// compare against a fixed one.
Annotation markOf(AnnotationKind kind, Rect frame, AnnotationColor color)
{
    Annotation mark;
    mark.id = markId;
    mark.kind = kind;
    mark.frame = frame;
    mark.color = color;
    return mark;
}

// Sets each optional field, whether or not it suits a magnifier, so that a field dropped in
// writing, reading, comparing or hashing shows up. A new field has to be added here, in the key
// set of EveryFieldRoundTrips and in the list of changes in EqualityCoversEveryField.
Annotation everyFieldSet()
{
    // The frame's numbers are exact binary fractions, so the flipped rectangle in the equality
    // test adds up to the same values with no rounding.
    Annotation mark = markOf(AnnotationKind::magnifier, { 0.25, 0.5, 0.25, 0.125 }, AnnotationColor::purple);
    mark.number = 7;
    // An accented letter, quotes and a line break check the escaping and encoding of text on its
    // way through JSON.
    mark.text = QStringLiteral("Héllo \"world\"\nline two");
    mark.tip = Point { 0.5, 0.6 };
    mark.wrapWidth = 220.5;
    mark.textStyle = TextStyle { .family = QStringLiteral("DejaVu Sans"), .weight = QStringLiteral("Book"), .size = 18,
        .italic = true, .alignment = TextStyle::Alignment::right, .colorHex = QStringLiteral("#102030") };
    mark.colorHex = QStringLiteral("#A0B0C0");
    mark.rotation = -12.5;
    mark.attachedTo = textId;
    mark.imageID = QStringLiteral("F00D");
    mark.imageStyle = ImageLayerStyle { .cornerRadius = 4, .shadow = false, .border = true, .opacity = 0.5,
        .device = DeviceFrame::Kind::phone, .statusBar = DeviceFrame::StatusBarMode::off };
    mark.onCanvas = true;
    mark.source = Rect { 0.15, 0.25, 0.05, 0.05 };
    mark.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::rounded, LoupeStyle::Placement::inPlace };
    mark.popOut = PopOutStyle { 1.2, 12, false, true };
    mark.points = std::vector<Point> { { 0.1, 0.2 }, { 0.3, 0.4 }, { 0.5, 0.1 } };
    mark.weight = StrokeWeight::large;
    mark.elementLabel = QStringLiteral("Save button");
    return mark;
}

// The four keys that must be present. The frame is written as [[x, y], [width, height]].
const char* minimalJson = R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "kind": "box", "frame": [[0.1, 0.2], [0.3, 0.4]], "color": "red"})";

// Adds the key, or replaces its value if the minimal form already has it.
Json minimalWith(const char* key, Json value)
{
    Json j = Json::parse(minimalJson);
    j[key] = std::move(value);
    return j;
}

Json minimalWithout(const char* key)
{
    Json j = Json::parse(minimalJson);
    j.erase(key);
    return j;
}

// Collects the names only, so the order of the keys does not matter to the tests.
std::set<std::string> keysOf(const Json& j)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : j.items())
        keys.insert(key);
    return keys;
}

}

TEST(Annotation, EveryFieldRoundTrips)
{
    const Annotation mark = everyFieldSet();
    const Json j = mark;
    // Comparing the whole set catches an extra or misspelt key as well as one left out: 4 required
    // and 17 optional.
    EXPECT_EQ(keysOf(j), (std::set<std::string> { "id", "kind", "frame", "color", "number", "text", "tip", "wrapWidth",
                             "textStyle", "colorHex", "rotation", "attachedTo", "imageID", "imageStyle", "onCanvas",
                             "source", "loupe", "popOut", "points", "weight", "elementLabel" }));
    // Spelling is checked on the JSON itself, because reading back would accept a change made to
    // both directions at once.
    EXPECT_EQ(j["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(j["attachedTo"], "0B3F7E2A-1111-4C2D-9E8F-123456789ABC");
    EXPECT_EQ(j["kind"], "magnifier");
    EXPECT_EQ(j["points"], Json::parse("[[0.1, 0.2], [0.3, 0.4], [0.5, 0.1]]"));
    EXPECT_EQ(j["loupe"]["placement"], "inPlace");
    EXPECT_EQ(j["imageStyle"]["device"], "phone");
    EXPECT_EQ(j["weight"], "large");
    // Written as an integer, so 7 does not turn into 7.0 in the file.
    EXPECT_TRUE(j["number"].is_number_integer());

    // Goes through text rather than straight from the Json value, so the fractions must also
    // survive being printed and parsed.
    const Annotation back = Json::parse(j.dump()).get<Annotation>();
    EXPECT_EQ(back, mark);
    EXPECT_EQ(qHash(back), qHash(mark));
}

TEST(Annotation, MinimalFormHasFourKeys)
{
    const Annotation mark = markOf(AnnotationKind::box, { 0.1, 0.2, 0.3, 0.4 }, AnnotationColor::red);
    // Equality with the whole object means that unset fields are left out, not written as null.
    EXPECT_EQ(Json(mark), Json::parse(minimalJson));
    EXPECT_EQ(Json::parse(minimalJson).get<Annotation>(), mark);

    const Annotation made = Annotation::make(AnnotationKind::step, { 0.5, 0.5, 0, 0 }, AnnotationColor::sky);
    EXPECT_FALSE(made.id.isNull());
    // Two marks made from the same arguments still differ in their id.
    EXPECT_NE(made.id, Annotation::make(AnnotationKind::step, { 0.5, 0.5, 0, 0 }, AnnotationColor::sky).id);
    EXPECT_EQ(keysOf(Json(made)), (std::set<std::string> { "id", "kind", "frame", "color" }));
}

TEST(Annotation, NullsReadAsAbsent)
{
    Json j = Json::parse(minimalJson);
    // The 17 optional keys. The four required ones may not be null; DecodingFailures has that case
    // for the kind.
    for (const char* key : { "number", "text", "tip", "wrapWidth", "textStyle", "colorHex", "rotation", "attachedTo", "imageID",
             "imageStyle", "onCanvas", "source", "loupe", "popOut", "points", "weight", "elementLabel" })
        j[key] = nullptr;
    const Annotation mark = j.get<Annotation>();
    EXPECT_EQ(mark, Json::parse(minimalJson).get<Annotation>());
    EXPECT_FALSE(mark.isOnCanvas());
    // isOnCanvas gives false for an unset field, but the field itself stays unset, so that writing
    // the mark again adds no key.
    EXPECT_FALSE(mark.onCanvas.has_value());
}

TEST(Annotation, DecodingFailures)
{
    // The text names the case when a check fails, as the JSON alone would be hard to place.
    struct Case { const char* what; Json json; };
    // Each entry spoils one thing in a form that otherwise reads. Names must match to the letter,
    // numbers are not taken from text or booleans, and points and frames need their exact nesting:
    // the flat [0.1, 0.2, 0.3, 0.4] is no frame. 3.5 is refused as a number because it is not
    // whole, and 1e20 because it exceeds a 64-bit integer.
    for (const auto& [what, json] : std::initializer_list<Case> {
             { "no id", minimalWithout("id") },
             { "no kind", minimalWithout("kind") },
             { "no frame", minimalWithout("frame") },
             { "no color", minimalWithout("color") },
             { "null kind", minimalWith("kind", nullptr) },
             { "unknown kind", minimalWith("kind", "blur") },
             { "kind in other letter case", minimalWith("kind", "PopOut") },
             { "kind as number", minimalWith("kind", 2) },
             { "unknown color", minimalWith("color", "teal") },
             { "unknown weight", minimalWith("weight", "heavy") },
             { "weight as number", minimalWith("weight", 1) },
             { "malformed id", minimalWith("id", "E621E1F8") },
             { "malformed frame", minimalWith("frame", Json::parse("[0.1, 0.2, 0.3, 0.4]")) },
             { "number as text", minimalWith("number", "3") },
             { "fractional number", minimalWith("number", 3.5) },
             { "number too large", minimalWith("number", 1e20) },
             { "text as number", minimalWith("text", 5) },
             { "tip with one coordinate", minimalWith("tip", Json::parse("[0.5]")) },
             { "points not an array", minimalWith("points", "0,0") },
             { "points with a bad point", minimalWith("points", Json::parse("[[0, 0], [1]]")) },
             { "wrapWidth as text", minimalWith("wrapWidth", "wide") },
             { "rotation as bool", minimalWith("rotation", true) },
             { "onCanvas as text", minimalWith("onCanvas", "yes") },
             { "malformed attachedTo", minimalWith("attachedTo", "nope") },
             { "source as point", minimalWith("source", Json::parse("[0.1, 0.2]")) },
             { "text style without size", minimalWith("textStyle", Json::parse(R"({"family": "SF Pro", "weight": "Bold",
                 "italic": false, "underline": false, "strikethrough": false, "alignment": "left"})")) },
             { "image style with unknown device", minimalWith("imageStyle", Json::parse(R"({"cornerRadius": 8, "shadow": true,
                 "border": false, "opacity": 1, "device": "watch"})")) },
             { "element label as number", minimalWith("elementLabel", 3) },
             { "not an object", Json::array() },
         }) {
        EXPECT_THROW(json.get<Annotation>(), JsonError) << what;
        // One bad mark fails the whole list, even after a good one; it is not skipped.
        EXPECT_THROW(Json::array({ Json::parse(minimalJson), json }).get<std::vector<Annotation>>(), JsonError) << what;
    }
}

TEST(Annotation, NestedStylesReadAsTheirOwnFormsSay)
{
    const Annotation popOut = minimalWith("popOut", Json::parse(R"({"scale": 3})")).get<Annotation>();
    // Styles are more lenient than the mark around them. A scale of 3 reads as 1.4, and the three
    // missing fields become 8, true and true.
    EXPECT_EQ(popOut.popOut, (PopOutStyle { 1.4, 8, true, true }));
    const Annotation loupe = minimalWith("loupe", Json::parse(R"({"look": "fancy", "shape": "rounded"})")).get<Annotation>();
    // The unknown look falls back to glass and the missing placement to callout, while the valid
    // shape is kept.
    EXPECT_EQ(loupe.loupe, (LoupeStyle { LoupeStyle::Look::glass, LoupeStyle::Shape::rounded, LoupeStyle::Placement::callout }));
    // a style that is not even an object is dropped, and the mark still reads
    EXPECT_FALSE(minimalWith("loupe", "glass").get<Annotation>().loupe.has_value());
    // A bare number is dropped in the same way as the bare string above.
    EXPECT_FALSE(minimalWith("popOut", 1.2).get<Annotation>().popOut.has_value());
    const Annotation image = minimalWith("imageStyle", Json::parse(R"({"cornerRadius": 8, "shadow": true, "border": false,
        "opacity": 1, "statusBar": "sometimes"})")).get<Annotation>();
    // An unknown status bar mode reads as automatic, whereas an unknown device in the same style
    // makes the whole mark fail above.
    EXPECT_EQ(image.imageStyle->statusBarMode(), DeviceFrame::StatusBarMode::automatic);
    // A fraction with nothing after the point is accepted as whole, unlike 3.5.
    EXPECT_EQ(minimalWith("number", 4.0).get<Annotation>().number, 4);
    // Larger than 2147483647, so the number must be held in more than 32 bits.
    EXPECT_EQ(minimalWith("number", 3000000000LL).get<Annotation>().number, 3000000000LL);
    EXPECT_EQ(minimalWith("number", -2).get<Annotation>().number, -2);
    // Keys that are not known are ignored and leave no trace in the mark.
    EXPECT_EQ(minimalWith("unknownKey", 1).get<Annotation>(), Json::parse(minimalJson).get<Annotation>());
}

TEST(Annotation, EqualityCoversEveryField)
{
    // Several changes below reach into optional fields such as textStyle and points, which is
    // valid only because this sample has them all set.
    const Annotation base = everyFieldSet();
    // One change for each field, in the order of the key list in EveryFieldRoundTrips. Each must
    // give a value different from the sample's: the rotation becomes 0 from -12.5, and onCanvas
    // false from true.
    std::vector<std::function<void(Annotation&)>> changes {
        [](Annotation& m) { m.id = QUuid::createUuid(); },
        [](Annotation& m) { m.kind = AnnotationKind::box; },
        [](Annotation& m) { m.frame.origin.x += 0.001; },
        [](Annotation& m) { m.color = AnnotationColor::red; },
        [](Annotation& m) { m.number = 8; },
        [](Annotation& m) { m.text.reset(); },
        [](Annotation& m) { m.tip = Point { 0.5, 0.61 }; },
        [](Annotation& m) { m.wrapWidth = 100; },
        [](Annotation& m) { m.textStyle->underline = true; },
        [](Annotation& m) { m.colorHex = QStringLiteral("#000000"); },
        [](Annotation& m) { m.rotation = 0; },
        [](Annotation& m) { m.attachedTo.reset(); },
        [](Annotation& m) { m.imageID = QStringLiteral("BEEF"); },
        [](Annotation& m) { m.imageStyle->opacity = 1; },
        [](Annotation& m) { m.onCanvas = false; },
        [](Annotation& m) { m.source->size.width = 0.06; },
        [](Annotation& m) { m.loupe->shape = LoupeStyle::Shape::circle; },
        [](Annotation& m) { m.popOut->dimsRest = false; },
        [](Annotation& m) { m.points->pop_back(); },
        [](Annotation& m) { m.weight = StrokeWeight::small; },
        [](Annotation& m) { m.elementLabel = QStringLiteral("Cancel button"); },
    };
    // Matches the 21 keys of the full form. ASSERT stops here if the list and the count drift
    // apart.
    ASSERT_EQ(changes.size(), 21u);
    for (size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy each time, so the changes do not pile up and a failure points to a single
        // field.
        Annotation changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "field " << i + 1;
        // Equal hashes are allowed for unequal marks in general; this check is stricter, to catch
        // a field that the hash leaves out.
        EXPECT_NE(qHash(changed), qHash(base)) << "field " << i + 1;
    }
    // rectangles compare and hash in their standardised form
    Annotation flipped = base;
    // The same area described from its opposite corner: 0.5 - 0.25 = 0.25 and 0.625 - 0.125 = 0.5.
    // Since the two are equal, their hashes have to agree as well, or hashed containers would
    // treat them as different.
    flipped.frame = { 0.5, 0.625, -0.25, -0.125 };
    EXPECT_EQ(flipped, base);
    EXPECT_EQ(qHash(flipped), qHash(base));
}

TEST(AnnotationKind, TableOfEveryKind)
{
    // Raw is the stored name and label the one shown to people. They can differ, as with redact,
    // shown as Hide, so a label can change without affecting saved marks.
    struct Row { AnnotationKind kind; const char* raw; const char* label; const char* symbol; const char* key; bool color, drag, rotates; };
    using K = AnnotationKind;
    // Rows follow the order of allAnnotationKinds, which the loop compares by position. Box, text
    // and image rotate; step, text and image are not drawn by dragging; spotlight, popOut and
    // redact take no colour.
    const Row rows[] = {
        { K::highlight, "highlight", "Highlighter", "highlighter", "l", true, true, false },
        { K::arrow, "arrow", "Arrow", "arrow.up.right", "a", true, true, false },
        { K::box, "box", "Rectangle", "rectangle", "r", true, true, true },
        { K::circle, "circle", "Circle", "circle", "o", true, true, false },
        { K::pencil, "pencil", "Pencil", "pencil", "p", true, true, false },
        { K::spotlight, "spotlight", "Spotlight", "light.max", "s", false, true, false },
        { K::popOut, "popOut", "Pop Out", "square.on.square.dashed", "u", false, true, false },
        { K::redact, "redact", "Hide", "eye.slash", "h", false, true, false },
        { K::step, "step", "Step", "1.circle", "n", true, false, false },
        { K::text, "text", "Text", "textformat", "t", true, false, true },
        { K::magnifier, "magnifier", "Magnify", "plus.magnifyingglass", "m", true, true, false },
        { K::image, "image", "Image", "photo.badge.plus", "i", true, false, true },
    };
    // Stops before the loop if the sizes differ, since it uses one index for both lists.
    ASSERT_EQ(std::size(rows), allAnnotationKinds.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(allAnnotationKinds[i], row.kind);
        EXPECT_EQ(rawValue(row.kind), row.raw);
        // Reading the stored name has to lead back to the same kind, or saved marks would change
        // kind when loaded.
        EXPECT_EQ(annotationKindFromRawValue(row.raw), row.kind);
        EXPECT_EQ(label(row.kind).toStdString(), row.label);
        EXPECT_EQ(symbolName(row.kind).toStdString(), row.symbol);
        EXPECT_EQ(shortcutKey(row.kind).toStdString(), row.key);
        EXPECT_EQ(usesColor(row.kind), row.color) << row.raw;
        EXPECT_EQ(drawsByDragging(row.kind), row.drag) << row.raw;
        EXPECT_EQ(isRotatable(row.kind), row.rotates) << row.raw;
    }
    // Stored names are matched with their letter case, so popOut has exactly one spelling.
    EXPECT_FALSE(annotationKindFromRawValue("popout").has_value());
    EXPECT_FALSE(annotationKindFromRawValue("POPOUT").has_value());
    // Order within a group counts too. The two groups hold 11 of the 12 kinds; image is in
    // neither.
    EXPECT_EQ(toolGroups()[0], (std::vector { K::arrow, K::box, K::circle, K::highlight, K::spotlight, K::popOut, K::step, K::text }));
    EXPECT_EQ(toolGroups()[1], (std::vector { K::redact, K::magnifier, K::pencil }));
}

TEST(AnnotationColor, PaletteInSrgb)
{
    struct Row { AnnotationColor color; const char* raw; Color srgb; };
    using C = AnnotationColor;
    // Components run from 0 to 1. Black is a very dark grey, not zero, and the order is that of
    // allAnnotationColors.
    const Row rows[] = {
        { C::sky, "sky", { 0.29, 0.64, 0.9 } }, { C::blue, "blue", { 0, 0.48, 1 } }, { C::red, "red", { 1, 0.23, 0.19 } },
        { C::orange, "orange", { 1, 0.58, 0 } }, { C::yellow, "yellow", { 1, 0.8, 0 } },
        { C::green, "green", { 0.2, 0.78, 0.35 } }, { C::purple, "purple", { 0.69, 0.32, 0.87 } },
        { C::black, "black", { 0.11, 0.11, 0.12 } }, { C::white, "white", { 1, 1, 1 } },
    };
    ASSERT_EQ(std::size(rows), allAnnotationColors.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allAnnotationColors[i], rows[i].color);
        EXPECT_EQ(rawValue(rows[i].color), rows[i].raw);
        EXPECT_EQ(annotationColorFromRawValue(rows[i].raw), rows[i].color);
        // Compared as whole Color values, so the literals here and in the palette have to match.
        EXPECT_EQ(paletteColor(rows[i].color), rows[i].srgb) << rows[i].raw;
    }
    // A wrong letter case is refused just like a name that is not in the palette.
    EXPECT_FALSE(annotationColorFromRawValue("Sky").has_value());
    EXPECT_FALSE(annotationColorFromRawValue("teal").has_value());
}

TEST(StrokeWeight, RawValuesAndAbsentIsMedium)
{
    ASSERT_EQ(allStrokeWeights.size(), 3u);
    for (const auto& [weight, raw] : std::initializer_list<std::pair<StrokeWeight, const char*>> {
             { StrokeWeight::small, "small" }, { StrokeWeight::medium, "medium" }, { StrokeWeight::large, "large" } }) {
        EXPECT_EQ(rawValue(weight), raw);
        EXPECT_EQ(strokeWeightFromRawValue(raw), weight);
    }
    EXPECT_FALSE(strokeWeightFromRawValue("Medium").has_value());
    // The three arguments stand for small, medium and large. No weight picks the middle one, so
    // marks stored without a weight are treated as medium.
    EXPECT_EQ(byWeight(std::nullopt, 1, 2, 3), 2);
    EXPECT_EQ(byWeight(StrokeWeight::large, 1, 2, 3), 3);
}
