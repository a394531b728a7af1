#pragma once
#include "model/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixoranda {

// The typed readers every tool and operation takes its input with. Each returns the value under
// `key` when it has the right JSON type, else nothing: a missing key and a wrongly typed value are
// the same to the caller, which decides whether that is an error, a default or ignored. Reading
// from anything but an object gives nothing.

const Json* argAny(std::string_view key, const Json& arguments);
std::optional<std::string> argString(std::string_view key, const Json& arguments);
// A boolean; the numbers 1 and 0 count as true and false.
std::optional<bool> argBool(std::string_view key, const Json& arguments);
// A number; booleans are not numbers.
std::optional<double> argDouble(std::string_view key, const Json& arguments);
// A number truncated toward zero; one that is not finite or lies outside the signed 64-bit range
// is absent, so it can never wrap into another value.
std::optional<std::int64_t> argInt(std::string_view key, const Json& arguments);
const Json* argObject(std::string_view key, const Json& arguments);
// For an array: its numbers in order (booleans as 1 and 0, other elements skipped).
std::optional<std::vector<double>> argNumberArray(std::string_view key, const Json& arguments);

// The session id a tool was given: the first of "shot_id", "shotId", "sessionId", "session_id"
// that holds a string.
std::optional<std::string> shotIDArgument(const Json& arguments);

}
