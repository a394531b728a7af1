/*
 * Checks the tools that apply edits to a stored shot and show previews of it, along with the
 * catalogue that describes the tools. The first tests call the helpers directly to see when a
 * picture is sent and how each step is worded. The next ones go through the server, where a batch
 * becomes a revision in the session store and the answer holds a JSON text, followed by a picture
 * when there is one. Those tests build on the revisions they made earlier, so their calls cannot
 * be reordered.
 */
#include "mcp/MCPApplyResults.h"
#include "mcp/MCPServer.h"
#include "mcp/MCPToolCatalogue.h"
#include "support/FakeCaptureServices.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// A 2000 × 1000 capture whose element 12 is a button titled "Save".
Capture buttonCapture()
{
    Capture capture = test::fakeCapture(2000, 1000);
    for (int i = 0; i <= 12; ++i) {
        UIElementSnapshot element;
        element.id = i;
        element.role = QStringLiteral("AXButton");
        // The buttons stand in a row 0.06 apart and 0.05 wide, so they never overlap. Element 12
        // starts at 0.05 + 12 × 0.06 = 0.77 and ends at 0.82, still inside the shot.
        element.frame = Rect(0.05 + i * 0.06, 0.4, 0.05, 0.05);
        if (i == 12)
            element.title = QStringLiteral("Save");
        capture.elements.push_back(element);
    }
    return capture;
}

// Holds one store, a server over it and a single shot. The store is declared before the server
// because members are built in that order and the server is constructed from it.
struct ApplyFixture {
    MCPSessionStore store;
    MCPServer server { store };
    std::string id;

    ApplyFixture()
    {
        FrameStyle plain;
        // With no backdrop and no balancing, the picture has exactly the capture's 2000 × 1000
        // pixels, which the size checks below count on.
        plain.backgroundOn = false;
        plain.autoBalance = false;
        id = store.create(buttonCapture(), plain).id;
    }
    Json call(Json arguments, bool preview = false)
    {
        // The arguments are taken by value, so adding the shot's id here does not change what the
        // caller passed in.
        arguments["shot_id"] = id;
        return preview ? server.preview(arguments) : server.applyOperations(arguments);
    }
    static Json text(const Json& result) { return Json::parse(result["content"][0]["text"].get<std::string>()); }
    static QImage picture(const Json& result)
    {
        // An answer without a picture has only the text item. The null image returned then has
        // width and height 0, so a size check fails plainly instead of reading past the end.
        if (result["content"].size() < 2)
            return {};
        const std::string data = result["content"][1]["data"];
        return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(data)));
    }
    // Returns the message of the exception a call throws. A call that goes through gives
    // "accepted", which lets a table compare refusals and successes in the same way.
    std::string refusal(Json arguments, bool preview = false)
    {
        try {
            call(std::move(arguments), preview);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "accepted";
    }
};

Json ops(const char* text) { return Json::parse(text); }

}

// An explicit choice wins: false stays without a picture even after a failure. Values that mean
// nothing here, such as 1 or a list, count as automatic. Automatic sends a small picture when an
// operation failed or when a place was not given purely by detected elements: a rectangle beside
// the element, a bare number as target or an empty list of points is enough. Text always asks for
// a look, and an update does so for its size but not for its colour.
TEST(MCPApplyTool, PreviewModesFollowTheArgumentThenTheBatch)
{
    const Json onElements = ops(R"([{"op": "box", "target": {"element": 1}}, {"op": "arrow", "from": {"element": 1}, "to": {"element": 2}}])");
    struct Case { Json argument; Json operations; bool failure; PreviewMode mode; };
    for (const auto& [argument, operations, failure, mode] : std::initializer_list<Case> {
             { nullptr, onElements, false, PreviewMode::none },
             { true, onElements, false, PreviewMode::none },
             { "AUTO", onElements, false, PreviewMode::none },
             { 1, onElements, false, PreviewMode::none },
             { Json::array(), onElements, false, PreviewMode::none },
             { "Large", onElements, false, PreviewMode::full },
             { "small", onElements, false, PreviewMode::small },
             { nullptr, onElements, true, PreviewMode::small },
             { false, onElements, true, PreviewMode::none },
             { "off", ops(R"([{"op": "text", "text": "x", "at": {"element": 1}}])"), false, PreviewMode::none },
             { nullptr, ops(R"([{"op": "text", "text": "x", "at": {"element": 1}}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "box", "rect": [1, 2, 3, 4]}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "box", "element": 3}])"), false, PreviewMode::none },
             { nullptr, ops(R"([{"op": "box", "target": {"element": 3, "rect": [1, 2, 3, 4]}}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "box", "target": 3}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "step", "at": {"element": 3}, "points": []}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "update", "mark_id": "x", "color": "red"}])"), false, PreviewMode::none },
             { nullptr, ops(R"([{"op": "update", "mark_id": "x", "size": 20}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "move", "mark_id": "x"}])"), false, PreviewMode::small },
             { nullptr, ops(R"([{"op": "remove", "mark_id": "x"}, {"op": "shot_size", "value": 1}, {"op": "mockup"}])"), false, PreviewMode::none },
             { nullptr, ops(R"([{"op": "background", "preset": "Mint"}])"), false, PreviewMode::small },
         }) {
        // The results are made up, one per operation, and all succeed unless the row marks the
        // first as failed. They all say "box", whatever the operation really is.
        std::vector<MCPOperationResult> results(operations.size(), MCPOperationResult { .op = "box", .ok = true, .markID = {}, .message = {} });
        if (failure)
            results[0].ok = false;
        // A null in the table stands for an argument that was not given, so it becomes a null
        // pointer and not a pointer to a JSON null.
        const Json* given = argument.is_null() ? nullptr : &argument;
        EXPECT_EQ(previewMode(given, operations.get_ref<const Json::array_t&>(), results), mode)
            << argument.dump() << " " << operations.dump();
    }
    for (const Json& off : { Json(false), Json("none"), Json("OFF"), Json("false") })
        EXPECT_TRUE(previewTurnedOff(&off)) << off.dump();
    // Here a JSON null is passed as a real value, and it does not switch the preview off either.
    for (const Json& on : { Json(true), Json("auto"), Json(1), Json(nullptr), Json::array() })
        EXPECT_FALSE(previewTurnedOff(&on)) << on.dump();
    // The counts guard the two lists behind the automatic choice: adding or removing an entry has
    // to be matched here.
    EXPECT_EQ(MCPServer::previewTriggerOps().size(), 21u);
    EXPECT_EQ(MCPServer::previewTriggerUpdateKeys().size(), 22u);
}

TEST(MCPApplyTool, StepLinesNameTheOperationWhereItActedAndHowItWent)
{
    const Capture capture = buttonCapture();
    const MCPOperationResult ok { .op = "", .ok = true, .markID = {}, .message = {} };
    const MCPOperationResult noted { .op = "", .ok = true, .markID = {}, .message = "Hid 2 place(s)." };
    const MCPOperationResult failed { .op = "", .ok = false, .markID = {}, .message = "crop: the area is too small." };
    const MCPOperationResult silent { .op = "", .ok = false, .markID = {}, .message = {} };
    const std::string longText(70, 'a');
    struct Case { const char* operation; MCPOperationResult result; std::string line; };
    // A given name comes before the element's title, so element 12 reads “Save button” in one row
    // and “Save” in another. An element without a title, or one that does not exist such as 99, is
    // named by its number. An arrow is described by where it points, not where it starts, and a
    // preset comes before a colour. A message goes in brackets after a success and behind a colon
    // after a failure; a failure without one just says "failed".
    for (const auto& [operation, result, line] : std::initializer_list<Case> {
             { R"({"op": "box", "target": {"element": 12}})", ok, "✓ Box on “Save”" },
             { R"({"op": "rectangle", "element": 3, "color": "red"})", ok, "✓ Box on element 3 (red)" },
             { R"({"op": "arrow", "from": {"element": 12}, "to": {"point": [1, 2]}})", ok, "✓ Arrow to a chosen spot" },
             { R"({"op": "text", "text": "Click here", "name": "Save button", "at": {"element": 12}})", ok,
                 "✓ Label “Click here” at “Save button”" },
             { R"({"op": "step", "at": {"element": 12}})", ok, "✓ Step number at “Save”" },
             { R"({"op": "background", "preset": "ocean", "color": "#fff"})", ok, "✓ Background: ocean" },
             { R"({"op": "background", "color": "#112233"})", ok, "✓ Background: #112233" },
             { R"({"op": "crop", "target": {"rect": [1, 2, 3, 4]}})", failed, "✗ Crop on a chosen spot: crop: the area is too small." },
             { R"({"op": "window_frame", "value": "off"})", silent, "✗ Window frame: off: failed" },
             { R"({"op": "hide_sensitive"})", noted, "✓ Hid sensitive info (Hid 2 place(s).)" },
             { R"({"op": "twirl"})", ok, "✓ twirl" },
             { R"({"op": 5})", silent, "✗ ?: failed" },
             { R"({"op": "arrow", "name": "the menu", "to": {"element": 12}})", ok, "✓ Arrow to “the menu”" },
             { R"({"op": "magnifier", "spot": {"element": 99}})", ok, "✓ Magnifier on element 99" },
         }) {
        EXPECT_EQ(stepLine(0, Json::parse(operation), capture, std::span(&result, 1)), line) << operation;
    }
    // Cuts: 60 characters of the text, 50 of the name.
    const Json cut { { "op", "text" }, { "text", longText }, { "name", std::string(55, 'n') } };
    // The 70 letters of the text come out as 60 and the 55 of the name as 50, with no mark to show
    // the cut.
    EXPECT_EQ(stepLine(0, cut, capture, std::span(&ok, 1)),
        "✓ Label “" + std::string(60, 'a') + "” at “" + std::string(50, 'n') + "”");
}

TEST(MCPApplyTool, BatchesBecomeRevisionsWhenAnythingSucceeds)
{
    ApplyFixture fixture;
    // One operation works and one does not. The batch still counts as a success and becomes r2,
    // after the r1 that creating the session made, and the failure is what triggers the small
    // picture of 800 pixels.
    const Json mixed = fixture.call({ { "operations", ops(R"([{"op": "box", "target": {"element": 12}}, {"op": "twirl"}])") } });
    const Json answer = ApplyFixture::text(mixed);
    EXPECT_EQ(mixed["isError"], false);
    EXPECT_EQ(answer["applied"], 1);
    EXPECT_EQ(answer["failed"], 1);
    EXPECT_EQ(answer["revision_id"], "r2");
    EXPECT_EQ(answer["preview"], "small");
    EXPECT_FALSE(answer.contains("preview_note"));
    EXPECT_EQ(answer["steps"][1], "✗ twirl: Unknown operation \"twirl\". See the tool description for the list.");
    ASSERT_EQ(answer["marks"].size(), 1u);
    EXPECT_EQ(answer["marks"][0]["type"], "box");
    // The note counts the operations that succeeded, so a batch of two reads as one.
    EXPECT_EQ(fixture.store.session(fixture.id)->revision()->note, "1 operation(s)");
    EXPECT_EQ(std::max(ApplyFixture::picture(mixed).width(), ApplyFixture::picture(mixed).height()), 800);

    // Kept to compare after the next call: a batch in which everything fails adds no revision and
    // does not count as use of the session, though its answer still names r2 and brings a picture.
    const QDateTime used = fixture.store.session(fixture.id)->lastUsed;
    const Json failedAll = fixture.call({ { "operations", ops(R"([{"op": "twirl"}])") } });
    EXPECT_EQ(failedAll["isError"], true);
    EXPECT_EQ(ApplyFixture::text(failedAll)["revision_id"], "r2");
    EXPECT_EQ(ApplyFixture::text(failedAll)["note"], "Nothing changed: every operation failed.");
    EXPECT_FALSE(ApplyFixture::text(failedAll).contains("marks"));
    EXPECT_FALSE(ApplyFixture::picture(failedAll).isNull());
    EXPECT_EQ(fixture.store.session(fixture.id)->revisions.size(), 2u);
    EXPECT_EQ(fixture.store.session(fixture.id)->lastUsed, used);

    // A text with its highlight: the highlight is drawn, not listed.
    const Json onElements = fixture.call({ { "operations",
        ops(R"([{"op": "box", "target": {"element": 1}}, {"op": "text", "text": "Hi", "highlight": true, "at": {"element": 2}}])") } });
    // Without a base the batch builds on r2, which already has one box. Adding a box and a text
    // lists 3 marks, while the state holds 4 because the highlight is an annotation of its own.
    EXPECT_EQ(ApplyFixture::text(onElements)["marks"].size(), 3u);
    EXPECT_EQ(fixture.store.session(fixture.id)->revision()->state.annotations.size(), 4u);

    // Branches: r1 twice gives two siblings at the end.
    for (const char* expected : { "r4", "r5" }) {
        // A base of r1 starts again from the bare capture, so each branch lists only its own
        // circle even though r3 has several marks. The ids keep counting through the whole
        // session, not per branch.
        const Json branch = fixture.call({ { "base_revision", "r1" }, { "preview", false },
            { "operations", ops(R"([{"op": "circle", "target": {"element": 3}}])") } });
        EXPECT_EQ(ApplyFixture::text(branch)["revision_id"], expected);
        EXPECT_EQ(ApplyFixture::text(branch)["marks"].size(), 1u);
        EXPECT_EQ(ApplyFixture::text(branch)["preview_note"], "No picture (preview off). Call pixoranda_preview to look.");
        EXPECT_EQ(branch["content"].size(), 1u);
    }
    // The string "true" means automatic, so this note gives a different reason from the one for a
    // preview that was turned off.
    const Json automatic = fixture.call({ { "preview", "true" }, { "operations", ops(R"([{"op": "circle", "target": {"element": 3}}])") } });
    EXPECT_EQ(ApplyFixture::text(automatic)["preview_note"],
        "No picture this time: every mark sits on a detected element. Call pixoranda_preview to look.");

    // Malformed requests throw before anything is applied, unlike an operation that fails, which
    // is reported inside a normal answer.
    const std::string needs = "Needs \"operations\": a list of operation objects.";
    EXPECT_EQ(fixture.refusal({ { "operations", Json::array() } }), needs);
    EXPECT_EQ(fixture.refusal({ { "operations", Json::array({ 1 }) } }), needs);
    EXPECT_EQ(fixture.refusal({ { "operations", "[]" } }), needs);
    // This form of the constructor builds a list of 101 equal objects, one more than the limit.
    EXPECT_EQ(fixture.refusal({ { "operations", Json(101, Json { { "op", "box" } }) } }), "At most 100 operations per call.");
    EXPECT_EQ(fixture.refusal({ { "operations", ops(R"([{"op": "box"}])") }, { "base_revision", "r9" } }), "No such revision.");
}

TEST(MCPApplyTool, PreviewsKeepTheirSizeLimitsAndZoomIntoTheRawCapture)
{
    ApplyFixture fixture;
    fixture.call({ { "operations", ops(R"([{"op": "box", "rect": [100, 100, 200, 200]}])") } });
    // Read after the edit, since only the previews that follow are expected to leave it alone.
    const QDateTime used = fixture.store.session(fixture.id)->lastUsed;
    struct Case { Json maxSize; int side; };
    // A number that is too small is raised to 256, while text or a number as extreme as 1e300
    // falls back to 1200. The width in the answer stays at 2000 in every case, since it describes
    // the full picture and not the scaled preview.
    for (const auto& [maxSize, side] : std::initializer_list<Case> { { 100, 256 }, { 5000, 2000 }, { "big", 1200 }, { 1e300, 1200 } }) {
        const Json result = fixture.call({ { "max_size", maxSize } }, true);
        const QImage picture = ApplyFixture::picture(result);
        EXPECT_EQ(std::max(picture.width(), picture.height()), side) << maxSize.dump();
        const Json answer = ApplyFixture::text(result);
        EXPECT_EQ(answer["width"], 2000);
        EXPECT_EQ(answer["revision_id"], "r2");
        EXPECT_EQ(answer["revisions"], Json::parse(R"x([{"revision_id": "r1", "note": "Captured"}, {"revision_id": "r2", "note": "1 operation(s)"}])x"));
        EXPECT_FALSE(result.contains("isError"));
    }
    const Json older = fixture.call({ { "revision_id", "r1" }, { "max_size", 256 } }, true);
    EXPECT_EQ(ApplyFixture::text(older)["revision_id"], "r1");

    const Json zoom = fixture.call({ { "region", Json::array({ 10.5, 20.2, 100, 50 }) }, { "max_size", 2400 } }, true);
    const Json answer = ApplyFixture::text(zoom);
    // The region is widened to whole pixels: x runs from 10.5 to 110.5, which covers pixels 10 up
    // to 111 and makes 101, and y from 20.2 to 70.2 covers 20 up to 71 and makes 51. The origin is
    // reported as it was given. The picture is not enlarged, although max_size would leave room.
    EXPECT_EQ(answer["zoom_of_capture"], Json::array({ 10.5, 20.2, 101, 51 }));
    EXPECT_EQ(ApplyFixture::picture(zoom).size(), QSize(101, 51));
    const Json big = fixture.call({ { "region", Json::array({ 0, 0, 2000, 1000 }) }, { "max_size", 2400 } }, true);
    // A zoom has a lower ceiling than a normal preview: 1024 pixels, even when 2400 are asked for.
    EXPECT_EQ(ApplyFixture::picture(big).width(), 1024);
    const Json edge = fixture.call({ { "region", Json::array({ 1990, 990, 100, 100 }) } }, true);
    // Only 10 pixels remain to the right of 1990 and below 990, so the region is cut at the border
    // rather than refused.
    EXPECT_EQ(ApplyFixture::text(edge)["zoom_of_capture"], Json::array({ 1990, 990, 10, 10 }));

    const std::string regionRefusal = "region: [x, y, width, height] inside the capture's pixels.";
    // Refused are a list of three numbers, a region of 2 × 2, a start beyond the right edge and a
    // negative height. The huge region is finite and starts inside the capture, so it is accepted;
    // the comparison recognises it by how the library prints it.
    for (const Json& region : { Json::array({ 1, 2, 3 }), Json::array({ 10, 10, 2, 2 }), Json::array({ 3000, 10, 50, 50 }),
             Json::array({ 10, 10, 50, -50 }), Json::array({ 0, 0, 1e308, 1e308 }) })
        EXPECT_EQ(fixture.refusal({ { "region", region } }, true), region.dump() == "[0,0,1e+308,1e+308]" ? "accepted" : regionRefusal)
            << region.dump();
    // The revision is checked even though a zoom was asked for, so a wrong id does not go
    // unnoticed.
    EXPECT_EQ(fixture.refusal({ { "revision_id", "r7" }, { "region", Json::array({ 0, 0, 50, 50 }) } }, true), "No such revision.");
    EXPECT_EQ(fixture.store.session(fixture.id)->lastUsed, used);
}

TEST(MCPToolCatalogue, SchemasRequiredFieldsAndTheApplyDescriptionsLayout)
{
    const Json catalogue = mcpToolCatalogue();
    // The checks below address tools by position, with 3 as the one that applies operations, so
    // the order of the catalogue matters as much as its length.
    ASSERT_EQ(catalogue.size(), 9u);
    std::vector<std::string> withMeta;
    for (const Json& tool : catalogue) {
        EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
        EXPECT_TRUE(tool["inputSchema"]["properties"].is_object()) << tool["name"];
        EXPECT_FALSE(tool["description"].get<std::string>().empty()) << tool["name"];
        EXPECT_EQ(tool["annotations"]["title"], tool["title"]);
        if (tool.contains("_meta"))
            withMeta.push_back(tool["name"]);
    }
    EXPECT_EQ(withMeta, (std::vector<std::string> { "pixoranda_capture", "pixoranda_apply_operations", "pixoranda_preview", "pixoranda_open_image" }));
    // Gives a JSON null when a schema has no list of required fields, which tells a missing list
    // from an empty one.
    const auto required = [&](std::size_t i) { return catalogue[i]["inputSchema"].value("required", Json()); };
    EXPECT_EQ(required(0), Json());
    EXPECT_EQ(required(1), Json());
    EXPECT_EQ(catalogue[1]["inputSchema"]["properties"], Json::object());
    EXPECT_EQ(catalogue[8]["inputSchema"]["properties"], Json::object());
    EXPECT_EQ(required(3), Json::array({ "shot_id", "operations" }));
    EXPECT_EQ(required(7), Json::array({ "path" }));
    EXPECT_EQ(catalogue[3]["inputSchema"]["properties"]["operations"]["items"], (Json { { "type", "object" } }));
    EXPECT_EQ(catalogue[4]["inputSchema"]["properties"].contains("revision_id"), true);
    EXPECT_EQ(catalogue[3]["inputSchema"]["properties"].contains("base_revision"), true);
    EXPECT_EQ(catalogue[5]["inputSchema"]["properties"]["format"]["enum"].size(), 9u);

    const QString apply = QString::fromStdString(catalogue[3]["description"]);
    const QStringList lines = apply.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Applies a batch of edits")));
    EXPECT_EQ(lines.last(), QStringLiteral("Preset names, fonts and formats: pixoranda_status."));
    // Splitting at line breaks turns each blank line into an empty string, so this counts the gaps
    // between the sections.
    EXPECT_EQ(lines.count(QString()), 5);
    for (const QString& header : { QStringLiteral("Marks (each returns a mark_id):"), QStringLiteral("Editing marks:"), QStringLiteral("The whole picture:") })
        EXPECT_TRUE(lines.contains(header)) << header.toStdString();
    // Group lines are indented by two spaces, their continuations by five.
    for (const QString& line : lines) {
        // The position of the trimmed text within its line is the width of the indent. Empty lines
        // are counted as 0.
        const qsizetype leading = line.isEmpty() ? 0 : line.indexOf(line.trimmed());
        EXPECT_TRUE(leading == 0 || leading == 2 || leading == 5) << line.toStdString();
    }
    EXPECT_TRUE(apply.contains(QStringLiteral("the user's Mac")) == false);
}
