/*
 * Converts a frame style and its two enums to and from JSON. Each enum has one table of values and
 * names, shared by the text and JSON functions, so writing and reading use the same spelling. The
 * functions for the whole style rely on those of the enums for the kind and padding fields.
 */
#include "model/FrameStyle.h"

#include <cmath>
#include <utility>

namespace pixoranda {

namespace {

// These names are what gets stored. Changing one means that text written with the old name no
// longer matches, and a new enum value needs its own row here.
constexpr std::pair<FrameStyle::Kind, std::string_view> kindNames[] = {
    { FrameStyle::Kind::color, "color" },
    { FrameStyle::Kind::gradient, "gradient" },
    { FrameStyle::Kind::image, "image" },
};

constexpr std::pair<FrameStyle::Padding, std::string_view> paddingNames[] = {
    { FrameStyle::Padding::small, "small" },
    { FrameStyle::Padding::medium, "medium" },
    { FrameStyle::Padding::large, "large" },
};

}

std::string_view rawValue(FrameStyle::Kind kind) { return enumName<FrameStyle::Kind>(kindNames, kind); }

std::optional<FrameStyle::Kind> frameStyleKindFromRawValue(std::string_view raw) { return enumFromName<FrameStyle::Kind>(kindNames, raw); }

// The Json library finds these overloads by the namespace of the type, so they have to stay in
// this one. Without them it would store the enum as a number instead of a name such as "gradient".
void to_json(Json& j, const FrameStyle::Kind& kind) { j = rawValue(kind); }

void from_json(const Json& j, FrameStyle::Kind& kind) { kind = enumFromJson<FrameStyle::Kind>(kindNames, j, "kind"); }

std::string_view rawValue(FrameStyle::Padding padding) { return enumName<FrameStyle::Padding>(paddingNames, padding); }

std::optional<FrameStyle::Padding> paddingFromRawValue(std::string_view raw) { return enumFromName<FrameStyle::Padding>(paddingNames, raw); }

void to_json(Json& j, const FrameStyle::Padding& padding) { j = rawValue(padding); }

void from_json(const Json& j, FrameStyle::Padding& padding) { padding = enumFromJson<FrameStyle::Padding>(paddingNames, j, "padding"); }

void to_json(Json& j, const FrameStyle& style)
{
    j = Json {
        { "backgroundOn", style.backgroundOn },
        { "kind", style.kind },
        { "colorIndex", style.colorIndex },
        { "gradientIndex", style.gradientIndex },
        { "imageIndex", style.imageIndex },
        { "customColor", style.customColor },
        { "customGradient", style.customGradient },
        { "padding", style.padding },
        { "shadowOn", style.shadowOn },
        { "shadowAmount", style.shadowAmount },
        { "autoBalance", style.autoBalance },
    };
    // These come after the assignment above, which replaces the whole value and would drop keys
    // put in earlier.
    putOptional(j, "customImagePath", style.customImagePath);
    putOptional(j, "windowChrome", style.windowChrome);
    putOptional(j, "shotSize", style.shotSize);
}

void from_json(const Json& j, FrameStyle& style)
{
    // Decodes into a separate value, so that an exception from any field leaves the caller's style
    // as it was instead of half overwritten.
    FrameStyle decoded {};
    // Fields are found by key, so their order here is free, but each key must be spelt as in
    // to_json.
    decoded.backgroundOn = requiredField<bool>(j, "backgroundOn");
    decoded.kind = requiredField<FrameStyle::Kind>(j, "kind");
    decoded.colorIndex = requiredField<int>(j, "colorIndex");
    decoded.gradientIndex = requiredField<int>(j, "gradientIndex");
    decoded.imageIndex = requiredField<int>(j, "imageIndex");
    decoded.customColor = requiredField<RGB>(j, "customColor");
    decoded.customGradient = requiredField<std::vector<RGB>>(j, "customGradient");
    decoded.customImagePath = optionalField<QString>(j, "customImagePath");
    decoded.padding = requiredField<FrameStyle::Padding>(j, "padding");
    decoded.shadowOn = requiredField<bool>(j, "shadowOn");
    decoded.shadowAmount = requiredField<double>(j, "shadowAmount");
    decoded.autoBalance = requiredField<bool>(j, "autoBalance");
    decoded.windowChrome = optionalField<WindowChrome::Mode>(j, "windowChrome");
    decoded.shotSize = optionalField<double>(j, "shotSize");
    style = std::move(decoded);
}

}
