/*
 * Pins down how the readers of tool arguments treat wrong types, missing keys and arguments that
 * are not an object. Most cases wrap one parsed value as member "v" and compare what the readers
 * return for it; a reader that cannot use the value gives an empty optional or a null pointer.
 * Number arrays and the shot ID have their own tests, because there an unusable entry is passed
 * over and the reading goes on.
 */
#include "mcp/ToolArguments.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

// The inner braces pair a string with a value, so the initializer list becomes the object {"v":
// value} and not an array.
Json arguments(const char* valueJSON) { return Json { { "v", Json::parse(valueJSON) } }; }

}

TEST(ToolArguments, EachReaderTakesOnlyItsOwnType)
{
    struct Case {
        const char* value;
        std::optional<std::string> string;
        std::optional<bool> boolean;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
    };
    // The rows sit on the edges. A boolean is also read from 0, 1 and 1.0, but not from 2. An
    // integer drops its fraction toward zero, so -12.9 gives -12, and is empty outside the signed
    // 64-bit range.
    for (const auto& [value, string, boolean, number, integer] : std::initializer_list<Case> {
             { "\"true\"", "true", {}, {}, {} },
             { "true", {}, true, {}, {} },
             { "false", {}, false, {}, {} },
             { "1", {}, true, 1, 1 },
             { "0", {}, false, 0, 0 },
             { "1.0", {}, true, 1, 1 },
             { "2", {}, {}, 2, 2 },
             { "12.9", {}, {}, 12.9, 12 },
             { "-12.9", {}, {}, -12.9, -12 },
             { "-9223372036854775808", {}, {}, -9223372036854775808.0, std::numeric_limits<std::int64_t>::min() },
             { "9223372036854775807", {}, {}, 9223372036854775807.0, std::numeric_limits<std::int64_t>::max() },
             { "9223372036854775808", {}, {}, 9223372036854775808.0, {} },
             { "18446744073709551615", {}, {}, 18446744073709551615.0, {} },
             { "1e19", {}, {}, 1e19, {} },
             { "-1e19", {}, {}, -1e19, {} },
             { "null", {}, {}, {}, {} },
             { "[1]", {}, {}, {}, {} },
             { "{}", {}, {}, {}, {} },
         }) {
        const Json object = arguments(value);
        EXPECT_EQ(argString("v", object), string) << value;
        EXPECT_EQ(argBool("v", object), boolean) << value;
        // The comparison is exact. 9223372036854775807 has no double of its own and rounds to
        // 2^63, so its row and the next expect the same double and differ only in the integer.
        EXPECT_EQ(argDouble("v", object), number) << value;
        EXPECT_EQ(argInt("v", object), integer) << value;
    }
}

TEST(ToolArguments, MissingKeysAndNonObjectsGiveNothing)
{
    const Json object = arguments("{\"k\": 1}");
    EXPECT_EQ(argAny("missing", object), nullptr);
    // Here "v" is an array element, and on the next line the whole value; neither counts as a key.
    EXPECT_EQ(argString("v", Json::array({ "v" })), std::nullopt);
    EXPECT_EQ(argInt("v", Json("v")), std::nullopt);
    ASSERT_NE(argObject("v", object), nullptr);
    EXPECT_EQ(*argObject("v", object), Json::parse("{\"k\": 1}"));
    EXPECT_EQ(argObject("v", arguments("[]")), nullptr);
    ASSERT_NE(argAny("v", arguments("null")), nullptr); // present, whatever its type
    EXPECT_TRUE(argAny("v", arguments("null"))->is_null());
}

TEST(ToolArguments, NumberArraysKeepNumbersAndBooleansInOrder)
{
    // Skipped entries leave no gap: five entries with one text give four numbers.
    EXPECT_EQ(argNumberArray("v", arguments("[10, \"x\", 20, 30, 40]")), (std::vector<double> { 10, 20, 30, 40 }));
    EXPECT_EQ(argNumberArray("v", arguments("[true, false, null, [1], 2.5]")), (std::vector<double> { 1, 0, 2.5 }));
    // An empty array is still an answer, an empty list; text that only looks like a list gives no
    // list at all.
    EXPECT_EQ(argNumberArray("v", arguments("[]")), std::vector<double>());
    EXPECT_EQ(argNumberArray("v", arguments("\"10, 20\"")), std::nullopt);
    EXPECT_EQ(argNumberArray("none", arguments("[1]")), std::nullopt);
}

// Priority goes by key, not by place in the text: shot_id beats session_id though it stands
// second. A key holding a number, null or an array is passed over, and key names are
// case-sensitive.
TEST(ToolArguments, ShotIDTakesTheFirstKeyHoldingText)
{
    struct Case { const char* object; std::optional<std::string> id; };
    for (const auto& [object, id] : std::initializer_list<Case> {
             { R"({"session_id": "s", "shot_id": "a"})", "a" },
             { R"({"shot_id": 5, "shotId": "b"})", "b" },
             { R"({"sessionId": "c", "session_id": "d"})", "c" },
             { R"({"session_id": "d"})", "d" },
             { R"({"shot_id": null, "sessionId": ["x"]})", {} },
             { R"({"SHOT_ID": "e"})", {} },
         })
        EXPECT_EQ(shotIDArgument(Json::parse(object)), id) << object;
}
