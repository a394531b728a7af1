/*
 * Stores a pop-out's style as JSON under one preference key and reads it back. Limits are applied
 * on reading, not on writing: a style made in code with scale 2 is saved as 2 and loads as 1.4.
 */
#include "model/PopOutStyle.h"

#include "model/StoredPreference.h"

#include <QHashFunctions>
#include <algorithm>

namespace pixoranda {

namespace {

const QString preferenceKey = QStringLiteral("popOutStyle");

}

PopOutStyle PopOutStyle::load(Preferences& preferences) { return loadStoredPreference<PopOutStyle>(preferences, preferenceKey); }

PopOutStyle PopOutStyle::load() { return load(Preferences::shared()); }

void PopOutStyle::save(Preferences& preferences) const { saveStoredPreference(preferences, preferenceKey, *this); }

void PopOutStyle::save() const { save(Preferences::shared()); }

void to_json(Json& j, const PopOutStyle& style)
{
    j = Json {
        { "scale", style.scale },
        { "cornerRadius", style.cornerRadius },
        { "shadow", style.shadow },
        { "dimsRest", style.dimsRest },
    };
}

void from_json(const Json& j, PopOutStyle& style)
{
    if (!j.is_object())
        throw JsonError("expected a pop-out style object");
    // Fallbacks come from a fresh style, so nothing `style` held before the call survives a
    // successful read.
    const PopOutStyle defaults;
    style.scale = std::clamp(fieldOr<double>(j, "scale", defaults.scale), 1.0, 1.4);
    style.cornerRadius = std::clamp(fieldOr<double>(j, "cornerRadius", defaults.cornerRadius), 0.0, 40.0);
    style.shadow = fieldOr<bool>(j, "shadow", defaults.shadow);
    style.dimsRest = fieldOr<bool>(j, "dimsRest", defaults.dimsRest);
}

size_t qHash(const PopOutStyle& style, size_t seed) noexcept
{
    // Covers the same four members as `==`, so equal styles hash alike.
    return qHashMulti(seed, style.scale, style.cornerRadius, style.shadow, style.dimsRest);
}

}
