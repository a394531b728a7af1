/*
 * Keeps the last style and each kind's recent choices as JSON in the preferences. Reading is
 * forgiving: a style that does not decode gives the default and a malformed recent list counts as
 * empty. rememberRecent rewrites a list without judging its indexes, and recentIndexes filters
 * them and fills up with presets. The overloads without a preferences argument use the shared
 * instance.
 */
#include "model/FrameStyle.h"
#include "platform/Preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pixoranda {

namespace {

const QString styleKey = QStringLiteral("frameStyle");

bool isFiniteColor(const RGB& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// JSON has no form for NaN or infinity: such a style cannot be stored faithfully.
bool encodable(const FrameStyle& style)
{
    return isFiniteColor(style.customColor) && std::ranges::all_of(style.customGradient, isFiniteColor) && std::isfinite(style.shadowAmount)
        && (!style.shotSize || std::isfinite(*style.shotSize));
}

// The kind's recent list; anything but an array of integers reads as empty.
std::vector<int> storedRecents(FrameStyle::Kind kind, const Preferences& preferences)
{
    const std::optional<Json> stored = preferences.jsonValue(FrameStyle::recentsKey(kind));
    if (!stored || !stored->is_array())
        return {};
    std::vector<int> indexes;
    for (const Json& item : *stored) {
        // One bad item discards the whole list: [3, "x"] reads as empty, not as [3].
        if (!item.is_number_integer())
            return {};
        // Read at 64 bits so the range can be tested before narrowing; 3000000000 is refused here
        // instead of wrapping to some other int.
        const auto value = item.get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return {};
        indexes.push_back(int(value));
    }
    return indexes;
}

}

FrameStyle FrameStyle::load(const Preferences& preferences)
{
    const std::optional<Json> stored = preferences.jsonValue(styleKey);
    if (!stored)
        return {};
    // JsonError does not derive from the library's exception type, so both need a handler to keep
    // a bad stored value from escaping.
    try {
        return stored->get<FrameStyle>();
    } catch (const JsonError&) {
        return {};
    } catch (const Json::exception&) {
        return {};
    }
}

FrameStyle FrameStyle::load() { return load(Preferences::shared()); }

void FrameStyle::save(const FrameStyle& style, Preferences& preferences)
{
    // Removing the key makes the next load give the default style instead of an older one that was
    // saved earlier.
    if (!encodable(style)) {
        preferences.remove(styleKey);
        return;
    }
    preferences.setJson(styleKey, Json(style));
}

void FrameStyle::save(const FrameStyle& style) { save(style, Preferences::shared()); }

QString FrameStyle::recentsKey(Kind kind)
{
    const std::string_view raw = rawValue(kind);
    return QStringLiteral("backgroundRecents.") + QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

std::vector<int> FrameStyle::recentIndexes(Kind kind, int limit, bool allowCustom, const Preferences& preferences)
{
    // Remembered choices go first and the full table after them, so the duplicate test keeps the
    // remembered position. With recents [4, 999, 2], limit 5 and no custom choice, the colours
    // come out as 4, 2, 0, 1, 3.
    std::vector<int> candidates = storedRecents(kind, preferences);
    const int count = presetCount(kind);
    for (int i = 0; i < count; ++i)
        candidates.push_back(i);
    std::vector<int> result;
    for (const int index : candidates) {
        // Tested before anything is added, so a limit of zero or less gives an empty list.
        if (int(result.size()) >= limit)
            break;
        if (std::ranges::find(result, index) != result.end())
            continue;
        const bool keep = index == customIndex ? allowCustom : index >= 0 && index < count;
        if (keep)
            result.push_back(index);
    }
    return result;
}

std::vector<int> FrameStyle::recentIndexes(Kind kind, int limit, bool allowCustom)
{
    return recentIndexes(kind, limit, allowCustom, Preferences::shared());
}

void FrameStyle::rememberRecent(Kind kind, int index, Preferences& preferences)
{
    std::vector<int> recents = storedRecents(kind, preferences);
    // Erasing first turns a repeated choice into a move: remembering 5 in [2, 5, 7] gives [5, 2,
    // 7].
    std::erase(recents, index);
    recents.insert(recents.begin(), index);
    if (recents.size() > size_t(recentsLimit))
        recents.resize(size_t(recentsLimit));
    preferences.setJson(recentsKey(kind), Json(recents));
}

void FrameStyle::rememberRecent(Kind kind, int index) { rememberRecent(kind, index, Preferences::shared()); }

}
