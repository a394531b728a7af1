/*
 * Checks the shared JSON helpers: geometry as nested arrays, UUIDs as upper-case text, and the
 * functions that read or write single fields of an object. Malformed input has to surface as
 * JsonError, with a message that helps find the offending field. Optional fields treat null and a
 * missing key alike, yet still reject a value of the wrong type.
 */
#include "model/Json.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

enum class Shade { light, dark };
// Each enumerator is paired with its raw string, the table form that enumFromJson searches.
constexpr std::pair<Shade, std::string_view> shadeNames[] = { { Shade::light, "light" }, { Shade::dark, "dark" } };

}

TEST(JsonGeometry, RoundTripsInTheStoredForm)
{
    const Rect r { 1.5, -2, 30, 40 };
    const Json j = r;
    // The origin comes first, then the size. Numbers are written as floating point, hence 30.0,
    // but integers are accepted when reading.
    EXPECT_EQ(j.dump(), "[[1.5,-2.0],[30.0,40.0]]");
    EXPECT_EQ(j.get<Rect>(), r);
    EXPECT_EQ(Json(Point { 3, 4 }).dump(), "[3.0,4.0]");
    EXPECT_EQ(Json::parse("[3, 4]").get<Point>(), (Point { 3, 4 }));
}

TEST(JsonGeometry, RejectsMalformedForms)
{
    // Both levels must have exactly two entries, all of them numbers: a short pair, a quoted
    // number and a third pair each fail.
    for (const char* text : { "[1, 2]", "[[1, 2], [3]]", "[[1, \"2\"], [3, 4]]", "{}", "null", "[[1,2],[3,4],[5,6]]" })
        EXPECT_THROW(Json::parse(text).get<Rect>(), JsonError) << text;
}

TEST(JsonUuid, WritesUpperCaseAndReadsAnyCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(uuidString(id), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuidFromJson("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), id);
    EXPECT_EQ(uuidFromJson("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), id);
    // Only the bare hyphenated form is accepted. Braces, missing hyphens and the non-hex digit G
    // are each refused with an empty result, not an exception.
    for (const char* bad : { "not-a-uuid", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "E621E1F8C36C495A93FC0C247A3E6E5F",
             "../x", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "" })
        EXPECT_FALSE(parseUuid(bad).has_value()) << bad;
    EXPECT_THROW(uuidFromJson(42), JsonError);
}

TEST(JsonFields, OptionalsAndErrorsNameTheKey)
{
    const Json object = Json::parse(R"({"a": 1.5, "n": null, "s": "x", "b": true, "shade": "dark", "bad": "grey"})");
    EXPECT_EQ(requiredField<double>(object, "a"), 1.5);
    EXPECT_FALSE(optionalField<double>(object, "n").has_value());
    EXPECT_FALSE(optionalField<double>(object, "missing").has_value());
    EXPECT_EQ(optionalField<QString>(object, "s"), QStringLiteral("x"));
    EXPECT_EQ(enumFromJson<Shade>(shadeNames, object["shade"], "shade"), Shade::dark);

    struct Case { const char* what; std::function<void()> decode; const char* key; };
    // The last column is text the message must contain. The quotes in 'n' matter, since a bare n
    // would match almost any message. For the unknown enum string the bad value itself, grey, is
    // looked for.
    for (const auto& [what, decode, key] : std::initializer_list<Case> {
             { "missing required", [&] { requiredField<double>(object, "missing"); }, "missing" },
             { "null required", [&] { requiredField<double>(object, "n"); }, "'n'" },
             { "string as number", [&] { optionalField<double>(object, "s"); }, "'s'" },
             { "number as bool", [&] { optionalField<bool>(object, "a"); }, "'a'" },
             { "unknown raw string", [&] { enumFromJson<Shade>(shadeNames, object["bad"], "bad"); }, "grey" },
         }) {
        try {
            decode();
            // Reached only if nothing was thrown; without it a decoder that accepts bad input
            // would pass unnoticed.
            ADD_FAILURE() << what << " decoded";
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << what << ": " << e.what();
        }
    }
    // The field holds a string, for which optionalField throws above; fieldOr gives the fallback
    // instead.
    EXPECT_EQ(fieldOr<double>(object, "s", 7), 7);

    Json out = Json::object();
    // An empty optional adds no key at all, so the output holds only the text, with é written as
    // it is and not escaped.
    putOptional<double>(out, "absent", std::nullopt);
    putOptional<QString>(out, "text", QStringLiteral("é"));
    EXPECT_EQ(out.dump(), "{\"text\":\"é\"}");
}
