#pragma once
// The stored JSON forms shared by every value type: rectangles as [[x, y], [width, height]],
// points as [x, y], sizes as [width, height], UUIDs as the canonical upper-case hyphenated string
// (read in any case), enumerations by raw string, optionals left out when absent and an explicit
// null read as absent. Decoding throws JsonError, whose message names the key that failed.
#include "model/Color.h"
#include "model/Geometry.h"

#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pixoranda {

using Json = nlohmann::json;

class JsonError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void to_json(Json& j, const Point& p);
void from_json(const Json& j, Point& p);
void to_json(Json& j, const Size& s);
void from_json(const Json& j, Size& s);
void to_json(Json& j, const Rect& r);
void from_json(const Json& j, Rect& r);

std::string uuidString(const QUuid& id); // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
std::optional<QUuid> parseUuid(std::string_view text); // exactly 8-4-4-4-12 hex digits, any case
Json uuidJson(const QUuid& id);
QUuid uuidFromJson(const Json& j); // throws JsonError

QString qstringFromJson(const Json& j); // throws JsonError unless j is a string
Json jsonFromQString(const QString& s);

// An enumeration's raw strings, in declaration order: { { Kind::a, "a" }, ... }.
template <typename E>
using EnumNames = std::span<const std::pair<E, std::string_view>>;

template <typename E>
std::string_view enumName(EnumNames<E> names, E value)
{
    for (const auto& [v, name] : names)
        if (v == value)
            return name;
    return {};
}

template <typename E>
std::optional<E> enumFromName(EnumNames<E> names, std::string_view name)
{
    for (const auto& [v, n] : names)
        if (n == name)
            return v;
    return std::nullopt;
}

// Reads an enumeration by raw string; an unknown string or a non-string throws.
template <typename E>
E enumFromJson(EnumNames<E> names, const Json& j, std::string_view key)
{
    if (!j.is_string())
        throw JsonError("key '" + std::string(key) + "': expected a string");
    const std::optional<E> value = enumFromName(names, j.get_ref<const std::string&>());
    if (!value)
        throw JsonError("key '" + std::string(key) + "': unknown value \"" + j.get<std::string>() + "\"");
    return *value;
}

// Decodes one value, rethrowing any failure as a JsonError that names the key.
template <typename T>
T decodeAs(const Json& value, std::string_view key)
{
    try {
        if constexpr (std::is_same_v<T, double>) {
            if (!value.is_number())
                throw JsonError("expected a number");
            return value.get<double>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!value.is_boolean())
                throw JsonError("expected a boolean");
            return value.get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            if (!value.is_number_integer() && !(value.is_number_float() && value.get<double>() == std::floor(value.get<double>())))
                throw JsonError("expected an integer");
            // 2^(bits) as a double is exact; a number at or past it would overflow the cast.
            const double number = value.get<double>();
            const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
            const double lowest = std::is_signed_v<T> ? -limit : 0.0;
            if (!(number >= lowest && number < limit))
                throw JsonError("integer out of range");
            return T(number);
        } else if constexpr (std::is_same_v<T, QString>) {
            return qstringFromJson(value);
        } else if constexpr (std::is_same_v<T, QUuid>) {
            return uuidFromJson(value);
        } else {
            return value.get<T>();
        }
    } catch (const JsonError& e) {
        throw JsonError("key '" + std::string(key) + "': " + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw JsonError("key '" + std::string(key) + "': " + e.what());
    }
}

// The value under a required key; a missing key or null throws.
template <typename T>
T requiredField(const Json& object, std::string_view key)
{
    if (!object.is_object())
        throw JsonError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw JsonError("key '" + std::string(key) + "': missing");
    return decodeAs<T>(*it, key);
}

// The value under an optional key: missing or null is absent; a value of the wrong type throws.
template <typename T>
std::optional<T> optionalField(const Json& object, std::string_view key)
{
    if (!object.is_object())
        throw JsonError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return decodeAs<T>(*it, key);
}

// Lenient reading: the value under the key, or the fallback when it is missing, null or unreadable.
template <typename T>
T fieldOr(const Json& object, std::string_view key, T fallback)
{
    try {
        return optionalField<T>(object, key).value_or(std::move(fallback));
    } catch (const JsonError&) {
        return fallback;
    }
}

// Writes an optional under its key only when it holds a value.
template <typename T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        object[std::string(key)] = jsonFromQString(*value);
    else if constexpr (std::is_same_v<T, QUuid>)
        object[std::string(key)] = uuidJson(*value);
    else
        object[std::string(key)] = *value;
}

}
