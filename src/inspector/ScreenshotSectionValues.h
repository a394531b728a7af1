#pragma once
// What the Screenshot section reads off the model: where the shot sits on its background, how
// large it is drawn there, and when its buttons would change anything.
#include "model/Geometry.h"

#include <QString>
#include <optional>

namespace pixoranda::ScreenshotSectionValues {

inline constexpr double smallestShotSize = 0.25;

// "Centred" for an offset of exactly zero, else each component rounded half away from zero:
// "13, -3 pt". The offset itself is never rounded.
QString positionText(Size offset);

// The stored fraction limited to 0.25...1, 1 when there is none.
double shownShotSize(std::optional<double> shotSize);
// That fraction in percent, rounded half away from zero: "50%".
QString percentText(double fraction);

// "Centre" moves a shot that is off centre; "Full size" restores a stored size below 0.995.
bool canRecentre(Size offset);
bool canRestoreFullSize(std::optional<double> shotSize);

}
