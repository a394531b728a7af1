#pragma once
// The nine palette colours a mark can take. Stored by raw value; a custom colour is the mark's
// separate `colorHex`, so the palette choice survives next to it.
#include "model/Color.h"
#include "model/Json.h"

#include <array>
#include <optional>
#include <string_view>

namespace pixoranda {

enum class AnnotationColor { sky, blue, red, orange, yellow, green, purple, black, white };

inline constexpr std::array allAnnotationColors { AnnotationColor::sky, AnnotationColor::blue, AnnotationColor::red,
    AnnotationColor::orange, AnnotationColor::yellow, AnnotationColor::green, AnnotationColor::purple,
    AnnotationColor::black, AnnotationColor::white };

// The seven colours offered for a quick pick, in this order: the header's colour popover, the digit
// keys 1 to 7 and the text inspector's swatches.
inline constexpr std::array quickPalette { AnnotationColor::blue, AnnotationColor::red, AnnotationColor::orange,
    AnnotationColor::yellow, AnnotationColor::green, AnnotationColor::white, AnnotationColor::black };

std::string_view rawValue(AnnotationColor color);
std::optional<AnnotationColor> annotationColorFromRawValue(std::string_view raw); // exact, case-sensitive

// The opaque sRGB colour of a palette entry.
Color paletteColor(AnnotationColor color);

void to_json(Json& j, const AnnotationColor& color);
void from_json(const Json& j, AnnotationColor& color); // an unknown string throws

}
