#pragma once
#include "model/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace pixoranda {

// The wire form of the agent protocol: one JSON value per line.

// Values nested deeper than this are refused while parsing: writing or copying a value nested
// some 100,000 levels deep overflows the stack, and a line of 200 KB could hold one.
inline constexpr int maxJsonDepth = 64;

// The line's JSON value, or nothing when it is not JSON: broken syntax, broken UTF-8, a number
// too large for a double (1e400), or nesting deeper than `maxJsonDepth`. The depth is checked
// before the value is built, so an over-deep line costs no more than reading it.
std::optional<Json> parseJsonLine(std::string_view line);

// The reply to a line that is not a request the server can read: error -32700 with a null id, as
// no id can be taken from it.
Json parseErrorReply(std::string_view message = "Parse error");

// The compact one-line form of a reply: no line breaks, "/" not escaped, invalid UTF-8 in strings
// replaced rather than failing the reply.
std::string serializeReply(const Json& value);

}
