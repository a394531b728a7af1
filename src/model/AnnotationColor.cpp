/*
 * Maps palette entries to raw strings and sRGB values and back, all from one table that forward
 * lookups index by enum value and reading searches by string.
 */
#include "model/AnnotationColor.h"

namespace pixoranda {

namespace {

struct ColorInfo {
    AnnotationColor color;
    std::string_view raw;
    Color srgb;
};

using C = AnnotationColor;
// Rows must stay in the enum's declaration order: `paletteColor` takes row 2 for red, so a moved
// row would return another entry's colour and raw string.
constexpr ColorInfo colors[] = {
    { C::sky, "sky", { 0.29, 0.64, 0.9 } },
    { C::blue, "blue", { 0, 0.48, 1 } },
    { C::red, "red", { 1, 0.23, 0.19 } },
    { C::orange, "orange", { 1, 0.58, 0 } },
    { C::yellow, "yellow", { 1, 0.8, 0 } },
    { C::green, "green", { 0.2, 0.78, 0.35 } },
    { C::purple, "purple", { 0.69, 0.32, 0.87 } },
    { C::black, "black", { 0.11, 0.11, 0.12 } },
    { C::white, "white", { 1, 1, 1 } },
};

}

std::string_view rawValue(AnnotationColor color) { return colors[size_t(color)].raw; }

std::optional<AnnotationColor> annotationColorFromRawValue(std::string_view raw)
{
    for (const ColorInfo& c : colors)
        if (c.raw == raw)
            return c.color;
    return std::nullopt;
}

Color paletteColor(AnnotationColor color) { return colors[size_t(color)].srgb; }

void to_json(Json& j, const AnnotationColor& color) { j = std::string(rawValue(color)); }

void from_json(const Json& j, AnnotationColor& color)
{
    if (!j.is_string())
        throw JsonError("expected a palette colour string");
    const std::optional<AnnotationColor> read = annotationColorFromRawValue(j.get_ref<const std::string&>());
    if (!read)
        throw JsonError("unknown palette colour \"" + j.get<std::string>() + "\"");
    // Reached only after both checks pass, so a failed read leaves the target unchanged.
    color = *read;
}

}
