#pragma once
#include "model/AnnotationColor.h"

#include <array>

namespace pixoranda {

// The seven colours a click in the header's colour popover or a digit key 1 to 7 picks, in that order.
inline constexpr std::array quickPalette { AnnotationColor::blue, AnnotationColor::red, AnnotationColor::orange,
    AnnotationColor::yellow, AnnotationColor::green, AnnotationColor::white, AnnotationColor::black };

}
