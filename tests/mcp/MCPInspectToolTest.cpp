/*
 * Checks what the inspect tool reports about a capture: which elements it lists, how many, and how
 * each row is written. Captures are built by hand with frames in fractions of the picture, stored
 * through `InspectFixture`, and inspected by calling the server's method directly, without
 * dispatch by name. Replies are mostly parsed and compared as values; one test also compares the
 * raw text, because its layout is part of the promise.
 */
#include "mcp/JsonWriter.h"
#include "mcp/MCPServer.h"
#include "support/FakeCaptureServices.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The frame is in fractions of the capture: on 1000 × 500, a width and height of 0.02 are 20 and
// 10 pixels. A title left out is not the same as an empty one, which is why both texts are
// optional.
UIElementSnapshot element(int id, const char* role, Rect frame, std::optional<QString> title = std::nullopt,
    std::optional<QString> value = std::nullopt)
{
    UIElementSnapshot snapshot;
    snapshot.id = id;
    snapshot.role = QString::fromLatin1(role);
    snapshot.frame = frame;
    snapshot.title = std::move(title);
    snapshot.value = std::move(value);
    return snapshot;
}

// The store stands before the server built on it, so it is made first and destroyed last.
struct InspectFixture {
    MCPSessionStore store;
    MCPServer server { store };
    std::string id;

    explicit InspectFixture(Capture capture) { id = store.create(std::move(capture), FrameStyle()).id; }

    // Returns the reply unparsed, so that a test can look at indents and key order, which parsing
    // would lose.
    std::string inspectText(Json arguments)
    {
        arguments["shot_id"] = id;
        return server.inspect(arguments)["content"][0]["text"].get<std::string>();
    }
    Json inspect(Json arguments) { return Json::parse(inspectText(std::move(arguments))); }
};

// A 1000 × 500 capture with `count` buttons of 20 × 10 pixels.
Capture withButtons(int count)
{
    // The remainder keeps each left edge at 0.899 or less, so with its width of 0.02 a button
    // stays inside the picture for any count.
    Capture capture = test::fakeCapture(1000, 500);
    for (int i = 0; i < count; ++i)
        capture.elements.push_back(element(i, "AXButton", Rect(0.001 * (i % 900), 0.5, 0.02, 0.02), QStringLiteral("Button %1").arg(i)));
    return capture;
}

}

TEST(MCPInspectTool, TheLimitIsClampedAndTheRestIsAnnounced)
{
    // 500 is above the highest limit of 300, so each row of the table leaves something to
    // announce.
    InspectFixture many(withButtons(500));
    struct Case { Json limit; size_t returned; bool more; };
    // Whole numbers are brought into 1…300: 0 and -3 give 1, 5000 gives 300. A number as large as
    // 1e300 or a string isn't clamped but treated as no limit, which gives the default of 80.
    for (const auto& [limit, returned, more] : std::initializer_list<Case> {
             { nullptr, 80, true }, { 0, 1, true }, { -3, 1, true }, { 5, 5, true }, { 300, 300, true }, { 5000, 300, true },
             { 1e300, 80, true }, { "10", 80, true },
         }) {
        // Null in the table means that the argument is left out, not that null is sent.
        Json arguments = Json::object();
        if (!limit.is_null())
            arguments["limit"] = limit;
        const Json result = many.inspect(arguments);
        EXPECT_EQ(result["returned"], returned) << limit;
        EXPECT_EQ(result["elements"].size(), returned) << limit;
        EXPECT_EQ(result["total_elements"], 500);
        EXPECT_EQ(result.contains("more"), more) << limit;
    }
    EXPECT_EQ(many.inspect(Json::object())["more"], "Narrow with query, role or region to see the rest.");
    // 120 is above the default but below the limit asked for, so everything fits and `more` has to
    // be absent.
    InspectFixture few(withButtons(120));
    EXPECT_FALSE(few.inspect(Json { { "limit", 300 } }).contains("more"));
    EXPECT_EQ(few.inspect(Json { { "limit", 300 } })["returned"], 120);
}

TEST(MCPInspectTool, FiltersKeepWalkOrderAndSmallElementsAreNeverListed)
{
    Capture capture = test::fakeCapture(1000, 500);
    UIElementSnapshot field = element(2, "AXTextField", Rect(0.5, 0.5, 0.2, 0.04), QStringLiteral("Email"), QStringLiteral("ME@EXAMPLE.COM"));
    field.identifier = QStringLiteral("login-email");
    capture.elements = {
        element(0, "AXButton", Rect(0.1, 0.1, 0.1, 0.05), QStringLiteral("Save")),
        element(1, "AXButton", Rect(0.1, 0.1, 0.003, 0.05), QStringLiteral("Tiny save")), // 3 pixels wide
        field,
        element(3, "AXStaticText", Rect(0.8, 0.8, 0.1, 0.05), std::nullopt, QStringLiteral("button label")),
        element(4, "AXButton", Rect(0.6, 0.0, 0.1, 0.05)),
    };
    InspectFixture fixture(capture);
    struct Case { Json arguments; std::vector<int> ids; };
    // Id 1 matches "save" and lies in the first region, yet doesn't appear because it is too
    // narrow. Query, role and region narrow together: "save" and the right half each match
    // something, but nothing matches both. A region of three numbers or a string is ignored and
    // the full list returned.
    for (const auto& [arguments, ids] : std::initializer_list<Case> {
             { Json::object(), { 0, 2, 3, 4 } },
             { Json { { "query", "SAVE" } }, { 0 } },
             { Json { { "query", "me@example" } }, { 2 } },
             { Json { { "query", "LOGIN" } }, { 2 } },
             { Json { { "query", "button" } }, { 3 } }, // the role is not searched
             { Json { { "role", "button" } }, { 0, 4 } },
             { Json { { "role", "AXBUTTON" } }, { 0, 4 } },
             { Json { { "role", "text" } }, { 2, 3 } }, // "Text Field" and "Text"
             { Json { { "region", { 0, 0, 300, 100 } } }, { 0 } },
             { Json { { "region", { 0, 0, 100 } } }, { 0, 2, 3, 4 } },
             { Json { { "region", "0,0,10,10" } }, { 0, 2, 3, 4 } },
             { Json { { "query", "save" }, { "region", { 500, 0, 500, 500 } } }, {} },
         }) {
        const Json result = fixture.inspect(arguments);
        std::vector<int> found;
        for (const Json& row : result["elements"])
            found.push_back(row["id"]);
        EXPECT_EQ(found, ids) << arguments;
        // The total counts the narrow element too and doesn't move with the filters.
        EXPECT_EQ(result["total_elements"], 5);
    }
}

TEST(MCPInspectTool, RowsCarryLabelsTextsAndPixelRectangles)
{
    Capture capture = test::fakeCapture(1000, 500);
    // Left and top are cut down to whole pixels, not rounded: 0.0125 × 1000 = 12.5 gives 12, and
    // the first element's 0.0219 × 500 = 10.95 gives 10.
    capture.windowFrame = Rect(0.0125, 0.021, 0.5, 0.5);
    capture.elementsNote = QStringLiteral("Accessibility is off.");
    // Title and value are equal, so the row has a label and no separate `text`.
    UIElementSnapshot same = element(1, "AXTextField", Rect(0.0105, 0.0219, 0.5, 0.25), QStringLiteral("Name"), QStringLiteral("Name"));
    same.parent = 0;
    UIElementSnapshot differ = element(2, "AXTextField", Rect(0, 0, 0.1, 0.1), QStringLiteral("Name"), QStringLiteral("Ada"));
    differ.isEnabled = false;
    // The title is set but empty. It must still win over the description, unlike in the next
    // element, which has no title and takes "Close" as its label.
    UIElementSnapshot emptyTitle = element(3, "AXButton", Rect(0, 0, 0.1, 0.1), QString());
    emptyTitle.elementDescription = QStringLiteral("Close");
    UIElementSnapshot described = element(4, "AXButton", Rect(0, 0, 0.1, 0.1));
    described.elementDescription = QStringLiteral("Close");
    QString hands;
    for (int i = 0; i < 170; ++i)
        hands += QString::fromUtf8("e\xcc\x81👋🏽"); // a letter with its accent, then a waving hand with its skin tone
    UIElementSnapshot longTitle = element(5, "AXStaticText", Rect(0, 0, 0.1, 0.1), hands);
    UIElementSnapshot quoted = element(6, "AXStaticText", Rect(0, 0, 0.1, 0.1), QStringLiteral("A \"quote\"\tand\na line\\"));
    capture.elements = { same, differ, emptyTitle, described, longTitle, quoted };
    capture.sensitive = { { SensitiveRegion::Kind::email, Rect(0.1, 0.2, 0.3, 0.05) } };
    InspectFixture fixture(capture);
    const Json result = fixture.inspect(Json::object());

    const Json& rows = result["elements"];
    // The whole row is compared, so a further key would fail it: `enabled` is absent here because
    // it is written for the disabled element.
    EXPECT_EQ(rows[0], Json::parse(R"({"id": 1, "type": "Text Field", "role": "AXTextField", "rect": [10, 10, 500, 125],
        "source": "accessibility", "confidence": 1.0, "label": "Name", "parent": 0})"));
    EXPECT_EQ(rows[1]["text"], "Ada");
    EXPECT_EQ(rows[1]["enabled"], false);
    EXPECT_EQ(rows[2]["label"], ""); // an empty title still is the label
    EXPECT_EQ(rows[3]["label"], "Close");
    EXPECT_FALSE(rows[3].contains("text"));
    const QString label = QString::fromStdString(rows[4]["label"].get<std::string>());
    // One round of the loop is two clusters in six UTF-16 units: two for the accented letter, two
    // each for hand and skin tone. 160 clusters are therefore 80 rounds, or 480 units; a cut by
    // units could split a hand from its tone.
    EXPECT_EQ(label, hands.left(160 / 2 * 6)); // 160 clusters: 80 accented letters and 80 hands
    EXPECT_EQ(result["sensitive"], Json::parse(R"([{"kind": "email", "rect": [100, 100, 300, 25]}])"));
    EXPECT_EQ(result["front_window_rect"], Json::parse("[12, 10, 500, 250]"));
    EXPECT_EQ(result["note"], "Accessibility is off.");
    EXPECT_EQ(result["width"], 1000);
    EXPECT_EQ(result["shot_id"], fixture.id);
    EXPECT_EQ(rows[5]["label"], "A \"quote\"\tand\na line\\");

    // The reply is written row by row, yet reads exactly as a value tree written whole would:
    // sorted keys, the same indents, escapes and numbers.
    for (const Json& arguments : { Json::object(), Json { { "limit", 2 } }, Json { { "query", "nothing like it" } } }) {
        const std::string text = fixture.inspectText(arguments);
        EXPECT_EQ(text, writeJson(Json::parse(text), 2)) << arguments;
    }
}

TEST(MCPInspectTool, AnOpenedPictureHasNothingToList)
{
    Capture opened = test::fakeCapture(300, 200, Capture::Kind::area);
    opened.elementsNote = QStringLiteral("Opened picture: no hover highlights (it has no interface info). Drag to draw instead.");
    InspectFixture fixture(opened);
    // The fixture received a copy, so `opened` still has its note for the comparison at the end.
    const Json result = fixture.inspect(Json { { "query", "x" } });
    EXPECT_EQ(result["total_elements"], 0);
    EXPECT_EQ(result["returned"], 0);
    // With nothing to list, the arrays are still present and empty, while the optional keys are
    // left out.
    EXPECT_EQ(result["elements"], Json::array());
    EXPECT_EQ(result["sensitive"], Json::array());
    EXPECT_FALSE(result.contains("front_window_rect"));
    EXPECT_FALSE(result.contains("more"));
    EXPECT_EQ(result["note"], opened.elementsNote->toStdString());
}
