#pragma once
#include "model/LoupeStyle.h"

namespace pixoranda {

// How a magnifier mark without a style of its own is drawn and shown: a classic round callout,
// unlike the default look of new magnifiers.
inline constexpr LoupeStyle unstyledLoupe { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };

}
