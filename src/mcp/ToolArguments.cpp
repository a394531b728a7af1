/*
 * Reads typed values out of a JSON arguments object, answering nothing for a missing key and a
 * wrong type alike. The typed readers find their value through argAny and test its JSON type
 * before converting it, so a mismatch does not throw. The pointers that argAny and argObject
 * return lead into the caller's own object and hold only while it lives unchanged.
 */
#include "mcp/ToolArguments.h"

#include <cmath>
#include <limits>

namespace pixoranda {

const Json* argAny(std::string_view key, const Json& arguments)
{
    if (!arguments.is_object())
        return nullptr;
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

std::optional<std::string> argString(std::string_view key, const Json& arguments)
{
    const Json* value = argAny(key, arguments);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get_ref<const std::string&>();
}

std::optional<bool> argBool(std::string_view key, const Json& arguments)
{
    const Json* value = argAny(key, arguments);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        const double number = value->get<double>();
        // Only the exact values count: 1 and 1.0 are true, while 2 or 0.5 gives nothing.
        if (number == 1)
            return true;
        if (number == 0)
            return false;
    }
    return std::nullopt;
}

std::optional<double> argDouble(std::string_view key, const Json& arguments)
{
    const Json* value = argAny(key, arguments);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<std::int64_t> argInt(std::string_view key, const Json& arguments)
{
    const Json* value = argAny(key, arguments);
    if (!value || !value->is_number())
        return std::nullopt;
    // is_number_integer also holds for unsigned values, so those are kept back for the range check
    // below.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const std::uint64_t number = value->get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(number);
    }
    // The fraction is dropped before the range check: 2.9 gives 2 and -2.9 gives -2.
    const double number = std::trunc(value->get<double>());
    // 2^63 is exact as a double; anything at or past it (or NaN) would not survive the cast.
    constexpr double limit = 9223372036854775808.0;
    if (!(number >= -limit && number < limit))
        return std::nullopt;
    return std::int64_t(number);
}

const Json* argObject(std::string_view key, const Json& arguments)
{
    const Json* value = argAny(key, arguments);
    return value && value->is_object() ? value : nullptr;
}

std::optional<std::vector<double>> argNumberArray(std::string_view key, const Json& arguments)
{
    const Json* value = argAny(key, arguments);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<double> numbers;
    numbers.reserve(value->size());
    // Skipped elements close the gap, so positions can shift: [1, "a", true, 4] gives 1, 1, 4.
    for (const Json& element : *value) {
        if (element.is_boolean())
            numbers.push_back(element.get<bool>() ? 1 : 0);
        else if (element.is_number())
            numbers.push_back(element.get<double>());
    }
    return numbers;
}

std::optional<std::string> shotIDArgument(const Json& arguments)
{
    // A key holding another type does not end the search: with "shot_id" 5 and "sessionId" "a" the
    // result is "a".
    for (const std::string_view key : { "shot_id", "shotId", "sessionId", "session_id" })
        if (auto id = argString(key, arguments))
            return id;
    return std::nullopt;
}

}
