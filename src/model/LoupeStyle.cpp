/*
 * Keeps a magnifier's style as a JSON object of named options under one preference key. Saving
 * turns each enum into its name and loading looks the name up again, both through the tables
 * below. The overloads without a `Preferences` argument pass the shared preferences to those that
 * take one. The titles for display are separate from the stored names.
 */
#include "model/LoupeStyle.h"

#include "model/StoredPreference.h"

#include <QHashFunctions>

namespace pixoranda {

namespace {

const QString preferenceKey = QStringLiteral("loupeStyle");

// The order matters: `optionOr` falls back to the first entry, which is also the member's default
// in the header. The strings are what gets stored, so after renaming "classic" a style saved with
// it would read as glass.
constexpr std::pair<LoupeStyle::Look, std::string_view> lookRawValues[] = {
    { LoupeStyle::Look::glass, "glass" },
    { LoupeStyle::Look::classic, "classic" },
};
constexpr std::pair<LoupeStyle::Shape, std::string_view> shapeRawValues[] = {
    { LoupeStyle::Shape::circle, "circle" },
    { LoupeStyle::Shape::rounded, "rounded" },
};
constexpr std::pair<LoupeStyle::Placement, std::string_view> placementRawValues[] = {
    { LoupeStyle::Placement::callout, "callout" },
    { LoupeStyle::Placement::inPlace, "inPlace" },
};

// The option under the key, or its first case when the key is missing, null, not a string or unknown.
template <typename E>
E optionOr(const Json& object, std::string_view key, EnumNames<E> names)
{
    const auto it = object.find(key);
    // The type is checked first because `get_ref` throws on a mismatch, and one bad option would
    // then fail the whole style.
    if (it == object.end() || !it->is_string())
        return names.front().first;
    return enumFromName(names, it->get_ref<const std::string&>()).value_or(names.front().first);
}

}

const EnumNames<LoupeStyle::Look> LoupeStyle::lookNames = lookRawValues;
const EnumNames<LoupeStyle::Shape> LoupeStyle::shapeNames = shapeRawValues;
const EnumNames<LoupeStyle::Placement> LoupeStyle::placementNames = placementRawValues;

LoupeStyle LoupeStyle::load(Preferences& preferences) { return loadStoredPreference<LoupeStyle>(preferences, preferenceKey); }

LoupeStyle LoupeStyle::load() { return load(Preferences::shared()); }

void LoupeStyle::save(Preferences& preferences) const { saveStoredPreference(preferences, preferenceKey, *this); }

void LoupeStyle::save() const { save(Preferences::shared()); }

QString title(LoupeStyle::Look look)
{
    return look == LoupeStyle::Look::glass ? QStringLiteral("Glass") : QStringLiteral("Classic");
}

QString title(LoupeStyle::Shape shape)
{
    return shape == LoupeStyle::Shape::circle ? QStringLiteral("Circle") : QStringLiteral("Rounded");
}

QString title(LoupeStyle::Placement placement)
{
    return placement == LoupeStyle::Placement::callout ? QStringLiteral("Callout") : QStringLiteral("In place");
}

void to_json(Json& j, const LoupeStyle& style)
{
    j = Json {
        { "look", std::string(enumName(LoupeStyle::lookNames, style.look)) },
        { "shape", std::string(enumName(LoupeStyle::shapeNames, style.shape)) },
        { "placement", std::string(enumName(LoupeStyle::placementNames, style.placement)) },
    };
}

void from_json(const Json& j, LoupeStyle& style)
{
    // Thrown before any option is assigned, so `style` is unchanged on failure.
    if (!j.is_object())
        throw JsonError("expected a magnifier style object");
    style.look = optionOr(j, "look", LoupeStyle::lookNames);
    style.shape = optionOr(j, "shape", LoupeStyle::shapeNames);
    style.placement = optionOr(j, "placement", LoupeStyle::placementNames);
}

size_t qHash(const LoupeStyle& style, size_t seed) noexcept
{
    // Hashes the same three members that `==` compares, so equal styles hash alike.
    return qHashMulti(seed, int(style.look), int(style.shape), int(style.placement));
}

}
