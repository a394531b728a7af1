#pragma once
// Styles the editor remembers for its next marks are stored as JSON values in the preferences. An
// unreadable stored value is treated as no value: the caller gets its default, and the stored text is
// left as it is until the next save replaces it.
#include "model/Json.h"
#include "platform/Preferences.h"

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

template <typename T>
void saveStoredPreference(Preferences& preferences, const QString& key, const T& value)
{
    preferences.setJson(key, Json(value));
}

}
