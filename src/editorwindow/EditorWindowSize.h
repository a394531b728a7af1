#pragma once
// The size an editor window opens at, and the form it is remembered in. Pure functions, so the rule
// is tested without a screen.
#include "model/Geometry.h"

#include <QString>
#include <optional>

namespace pixoranda::EditorWindowSize {

inline constexpr Size minimum { 1000, 600 };
inline constexpr Size standard { 1440, 900 };      // when nothing usable is remembered
inline constexpr Size withoutScreen { 1368, 855 }; // 95 % of a screen we cannot see
inline constexpr const char* preferenceKey = "editorWindowSize";

// "{1440, 900}": width and height in braces, whole numbers without a fraction.
QString sizeString(Size size);
// Exactly two finite numbers greater than 0 in the form sizeString writes (spaces around each part
// allowed); anything else, a hand-edited "{0, 900}", "{nan, 1}" or "{1e400, 2}", counts as nothing
// remembered.
std::optional<Size> parseSizeString(const QString& text);

// 95 % of the screen's visible area (or 1368 × 855 without a screen), capped per dimension by the
// remembered size (or 1440 × 900), then raised per dimension to the 1000 × 600 minimum.
Size openingSize(std::optional<Size> visibleScreen, std::optional<Size> remembered);

}
