/*
 * Pins the wording and JSON the agent server hands back: marks turned into rows, targets turned
 * into short phrases, and operation names turned into step words. Each test builds its model
 * values in memory and calls the helpers directly, so no running server is involved. Most cases
 * sit in tables whose rows stream their input on failure, and a missing answer is expected as an
 * empty optional rather than an empty string.
 */
#include "mcp/MCPServer.h"
#include "mcp/MCPToolHelpers.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The id is fixed so that the expected JSON can be written out literally; it goes in lower case
// with braces and must come out upper case without them.
Annotation markOf(AnnotationKind kind, AnnotationColor color = AnnotationColor::red)
{
    Annotation mark;
    mark.id = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    mark.kind = kind;
    mark.color = color;
    return mark;
}

}

TEST(MCPToolHelpers, MarkRowsNameTheColourTheWayEachKindShowsIt)
{
    Annotation box = markOf(AnnotationKind::box);
    // Comparing the whole object also proves that a plain box carries no further keys, such as a
    // number or a text.
    EXPECT_EQ(markJSON(box),
        Json::parse(R"({"mark_id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "type": "box", "layer": "screenshot", "color": "red"})"));
    // For a box the custom hex wins over the named red it was built with.
    box.colorHex = QStringLiteral("#FF8800");
    box.onCanvas = false;
    EXPECT_EQ(markJSON(box)["color"], "#FF8800");
    EXPECT_EQ(markJSON(box)["layer"], "screenshot");

    Annotation text = markOf(AnnotationKind::text, AnnotationColor::sky);
    text.text = QStringLiteral("Sign in");
    text.colorHex = QStringLiteral("#123456");
    text.onCanvas = true;
    EXPECT_EQ(markJSON(text)["color"], "sky"); // a text mark's own hex is not its colour
    EXPECT_EQ(markJSON(text)["layer"], "background");
    EXPECT_EQ(markJSON(text)["text"], "Sign in");
    // A style without a hex of its own still falls back to the named colour. The style must exist
    // before the next assignment, which reaches through the optional.
    text.textStyle = TextStyle();
    EXPECT_EQ(markJSON(text)["color"], "sky");
    text.textStyle->colorHex = QStringLiteral("#ABCDEF");
    EXPECT_EQ(markJSON(text)["color"], "#ABCDEF");

    Annotation step = markOf(AnnotationKind::step, AnnotationColor::purple);
    step.number = 3;
    EXPECT_EQ(markJSON(step)["number"], 3);
    EXPECT_EQ(markJSON(step)["type"], "step");
    // The text key is left out for a step that has none, not written as an empty string.
    EXPECT_FALSE(markJSON(step).contains("text"));
    EXPECT_EQ(markJSON(markOf(AnnotationKind::popOut))["type"], "popOut");
}

TEST(MCPToolHelpers, TargetsAreDescribedByTheirElementOrAsASpot)
{
    Capture capture;
    const auto element = [](int id, std::optional<QString> title, std::optional<QString> description, std::optional<QString> value) {
        UIElementSnapshot snapshot;
        snapshot.id = id;
        snapshot.title = std::move(title);
        snapshot.elementDescription = std::move(description);
        snapshot.value = std::move(value);
        return snapshot;
    };
    // Words are taken from the title, then the description, then the value, and an empty string
    // counts as absent. Element 13 therefore gives its description although it also has a value,
    // and element 15, with three empty strings, falls back to its id.
    capture.elements = {
        element(12, QStringLiteral("Subscribe"), std::nullopt, std::nullopt),
        element(13, QString(), QStringLiteral("Close window"), QStringLiteral("x")),
        element(14, std::nullopt, QString(), QStringLiteral("hello@example.com")),
        element(15, QString(), QString(), QString()),
        element(16, QString(45, u'a'), std::nullopt, std::nullopt),
        element(17, QString::fromUtf8("👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽👋🏽"), std::nullopt, std::nullopt),
    };
    struct Case { const char* target; std::optional<std::string> words; };
    // A fractional id is cut to a whole one, so 12.9 finds element 12, while 1e30 fits no int and
    // is echoed as a number. An element given as a string is ignored and the rect beside it
    // decides. Input that is no object, or has none of these keys, yields nothing.
    for (const auto& [target, words] : std::initializer_list<Case> {
             { R"({"element": 12})", "“Subscribe”" },
             { R"({"element": 12.9})", "“Subscribe”" },
             { R"({"element": 13})", "“Close window”" },
             { R"({"element": 14})", "“hello@example.com”" },
             { R"({"element": 15})", "element 15" },
             { R"({"element": 99})", "element 99" },
             { R"({"element": 16})", "“" + std::string(40, 'a') + "”" },
             { R"({"element": 17})", "“" + std::string(40 * 8, 'e') + "”" }, // replaced below
             { R"({"element": 1e30})", "element 1e+30" },
             { R"({"element": "12", "rect": [1, 2, 3, 4]})", "a chosen spot" },
             { R"({"rect": [1, 2, 3, 4]})", "a chosen spot" },
             { R"({"point": [5, 6]})", "a chosen spot" },
             { R"({})", std::nullopt },
             { R"(12)", std::nullopt },
             { R"("element 12")", std::nullopt },
         }) {
        const Json value = Json::parse(target);
        const std::optional<std::string> described = describeTarget(&value, capture);
        // The string_view makes this a comparison of characters; two plain char pointers would
        // compare addresses.
        if (std::string_view(target) == R"({"element": 17})") {
            // Forty whole waving hands, each with its skin tone: no cut inside a cluster.
            std::string hands;
            // One hand is two code points, four UTF-16 units or eight UTF-8 bytes, so a limit of
            // 40 counted in QString units would keep only ten hands.
            for (int i = 0; i < 40; ++i)
                hands += "👋🏽";
            EXPECT_EQ(described, "“" + hands + "”");
            continue;
        }
        EXPECT_EQ(described, words) << target;
    }
    EXPECT_EQ(describeTarget(nullptr, capture), std::nullopt);
}

TEST(MCPToolHelpers, OperationNamesHaveTheirStepWords)
{
    struct Case { const char* operation; std::optional<std::string_view> words; };
    // Several names share one wording, as hide and redact both give Blur. Matching is exact: "Box"
    // with a capital and "mockup" without its suffix find nothing.
    for (const auto& [operation, words] : std::initializer_list<Case> {
             { "highlight", "Highlight" }, { "box", "Box" }, { "rectangle", "Box" }, { "hide", "Blur" },
             { "redact", "Blur" }, { "step", "Step number" }, { "text", "Label" }, { "lift", "Pop out" },
             { "pencil", "Drawing" }, { "delete", "Removed a mark" }, { "hide_sensitive", "Hid sensitive info" },
             { "mockup_3d", "3D mockup" }, { "position", "Moved the screenshot" }, { "device", "Device frame" },
             { "mockup", std::nullopt }, { "shot_size", std::nullopt }, { "Box", std::nullopt }, { "", std::nullopt },
         })
        EXPECT_EQ(MCPServer::operationDisplayNames(operation), words) << operation;
    const char* all[] = { "highlight", "box", "rectangle", "circle", "spotlight", "blur", "hide", "redact", "arrow", "step",
        "text", "magnifier", "pop_out", "lift", "pencil", "image", "update", "move", "remove", "delete", "clear",
        "hide_sensitive", "background", "padding", "shadow", "window_frame", "fit_to_window", "auto_balance", "crop",
        "device", "mockup_3d", "position" };
    // The count guards this list against a dropped entry; it does not notice an operation newly
    // added to the server.
    EXPECT_EQ(std::size(all), 32u);
    for (const char* name : all)
        EXPECT_TRUE(MCPServer::operationDisplayNames(name)) << name;
}
