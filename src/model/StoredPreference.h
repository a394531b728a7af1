#pragma once
// Styles the editor remembers for its next marks are stored as JSON values in the preferences. An
// unreadable stored value is treated as no value: the caller gets its default, and the stored text is
// left as it is until the next save replaces it.
#include "model/Json.h"
#include "platform/Preferences.h"

#include <cmath>

namespace pixoranda {

template <typename T>
T loadStoredPreference(const Preferences& preferences, const QString& key, T fallback = T())
{
    const std::optional<Json> stored = preferences.jsonValue(key);
    if (!stored)
        return fallback;
    try {
        return stored->get<T>();
    } catch (const JsonError&) {
        return fallback;
    } catch (const nlohmann::json::exception&) {
        return fallback;
    }
}

// JSON has no form for NaN or infinity (the writer turns them into null, which no style reads back).
inline bool holdsOnlyFiniteNumbers(const Json& j)
{
    if (j.is_number_float())
        return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const Json& item : j)
            if (!holdsOnlyFiniteNumbers(item))
                return false;
    return true;
}

// A value that cannot be encoded is not stored, so it never replaces a readable one.
template <typename T>
void saveStoredPreference(Preferences& preferences, const QString& key, const T& value)
{
    const Json encoded(value);
    if (!holdsOnlyFiniteNumbers(encoded))
        return;
    preferences.setJson(key, encoded);
}

}
