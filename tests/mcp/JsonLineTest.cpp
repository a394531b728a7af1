/*
 * Checks reading one line of JSON and writing a reply back as one line. The library's own parser
 * and writer serve as the reference: accepted input must give the same value, and written text
 * must match byte for byte. Beyond that, the reader has a limit on nesting.
 */
#include "mcp/JsonLine.h"
#include "mcp/JsonWriter.h"

#include <gtest/gtest.h>

using namespace pixoranda;

namespace {

std::string nested(int levels, const std::string& inner = "1")
{
    return std::string(size_t(levels), '[') + inner + std::string(size_t(levels), ']');
}

}

// Space around the value and a trailing carriage return are fine, and the top level need not be an
// object. Text after the value, numbers too large for a double and malformed UTF-8 are refused.
TEST(JsonLine, ParsesWhatIsJSONAndRefusesTheRest)
{
    struct Case { std::string line; bool parses; };
    for (const auto& [line, parses] : std::initializer_list<Case> {
             { R"({"id": 1, "method": "ping"})", true },
             { " {\"a\": [1, 2.5, -3, true, null, \"x\"]} \r", true },
             { "[1, 2]", true },
             { "\"text\"", true },
             { "\t", false },
             { "", false },
             { "{\"a\": 1", false },
             { "{\"a\": 1} {", false },
             { "{\"a\": 1e400}", false },
             { "{\"a\": -1e400}", false },
             { "{\"a\": \"\xff\xfe\"}", false },
             { "{\"a\": \"\xc3\"}", false },
             { "{\"a\": \"\xed\xa0\x80\"}", false }, // an encoded surrogate is not UTF-8
             { "{\"a\": NaN}", false },
             { "{\"a\": 1} // comment", false },
         })
        EXPECT_EQ(parseJsonLine(line).has_value(), parses) << line;
}

TEST(JsonLine, BuildsTheSameValueAsTheLibraryParser)
{
    const std::string line = R"({"b": {"x": [1, {"y": [[], {}]}, "s"]}, "a": 18446744073709551615, "c": -5, "d": 0.25, "e": "é/\n"})";
    const std::optional<Json> value = parseJsonLine(line);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Json::parse(line));
    // 18446744073709551615 is the largest unsigned 64-bit number. The library compares numbers of
    // different types by value, so the equality above would not reliably notice a change of type.
    EXPECT_TRUE((*value)["a"].is_number_unsigned());
    EXPECT_TRUE((*value)["c"].is_number_integer());
}

TEST(JsonLine, NestingStopsAtSixtyFourLevels)
{
    EXPECT_TRUE(parseJsonLine(nested(64)));
    EXPECT_FALSE(parseJsonLine(nested(65)));
    // The limit has to act while reading: a parser that first recursed through 200000 brackets
    // could run out of stack.
    EXPECT_FALSE(parseJsonLine(nested(200000)));
    // Objects count as levels too, and the depth is the deepest branch, not the count of containers.
    std::string objects;
    for (int i = 0; i < 64; ++i)
        objects += "{\"k\":";
    EXPECT_TRUE(parseJsonLine(objects + "1" + std::string(64, '}')));
    // The empty array holds nothing but is still the 65th level.
    EXPECT_FALSE(parseJsonLine(objects + "[]" + std::string(64, '}')));
    std::string wide = "[";
    for (int i = 0; i < 1000; ++i)
        wide.append(i ? "," : "").append(nested(60));
    // This has 60001 arrays but is only 61 levels deep.
    EXPECT_TRUE(parseJsonLine(wide + "]"));
}

TEST(JsonLine, RepliesAreOneLineWithSlashesKept)
{
    const Json reply { { "text", "a/b\nc\td \"q\"" }, { "url", "ui://pixoranda/preview" }, { "broken", std::string("x\xff") } };
    const std::string line = serializeReply(reply);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("ui://pixoranda/preview"), std::string::npos);
    EXPECT_NE(line.find("a/b\\nc\\td \\\"q\\\""), std::string::npos);
    EXPECT_NE(line.find("x\xef\xbf\xbd"), std::string::npos); // invalid UTF-8 replaced, not failed
    // Replacing the bad byte makes the reply valid UTF-8, so the strict reader accepts it again.
    EXPECT_TRUE(parseJsonLine(line));
}

TEST(JsonLine, TheReplyWriterWritesWhatTheLibraryWrites)
{
    // The broken strings hold a stray byte, a cut sequence, a surrogate, a code point beyond the
    // Unicode range and an overlong form. Their literals are split because a following b, c, d or
    // e would be read as part of the hex escape.
    std::vector<Json> values {
        Json::parse(R"({"b": {"x": [1, {"y": [[], {}]}, "s"]}, "a": 18446744073709551615, "c": -5, "d": 0.25, "e": 1e300,
                        "f": 1e15, "g": 1.5e-7, "h": true, "i": null, "j": "", "k": [], "l": {}})"),
        Json { { "esc", std::string("q\" b\\ \b\f\n\r\t \x01\x1f \x7f é 👋🏽 \xe2\x80\xa8", 32) } },
        Json { { "broken", std::string("a\xff" "b\xc3" "c\xed\xa0\x80" "d\xf4\x90\x80\x80" "e\xc0\xaf") } },
        Json { { "key \"quoted\"\n", Json::array({ Json::object(), Json::array({ Json::array() }) }) } },
        Json(std::string(5000, 'A') + "\"/" + std::string(5000, 'z')),
        Json(0.1), Json(-0.0), Json(42), Json("plain"),
    };
    // An indent of -1 is the library's compact form on one line, and 2 is its indented form.
    for (const Json& value : values)
        for (const int indent : { -1, 2 })
            EXPECT_EQ(writeJson(value, indent), value.dump(indent, ' ', false, Json::error_handler_t::replace)) << value.dump(-1, ' ', true, Json::error_handler_t::replace);
}
