#pragma once
// How heavy the stroke of an arrow, box, circle or pencil mark is. A mark without a weight behaves
// as `medium` everywhere: drawing, hit tolerances and handle offsets.
#include "model/Json.h"

#include <array>
#include <optional>
#include <string_view>

namespace pixoranda {

enum class StrokeWeight { small, medium, large };

inline constexpr std::array allStrokeWeights { StrokeWeight::small, StrokeWeight::medium, StrokeWeight::large };

std::string_view rawValue(StrokeWeight weight);
std::optional<StrokeWeight> strokeWeightFromRawValue(std::string_view raw); // exact, case-sensitive

// One of three amounts by weight, `medium` standing for an absent weight.
constexpr double byWeight(std::optional<StrokeWeight> weight, double small, double medium, double large)
{
    switch (weight.value_or(StrokeWeight::medium)) {
    case StrokeWeight::small:
        return small;
    case StrokeWeight::medium:
        return medium;
    case StrokeWeight::large:
        return large;
    }
    return medium;
}

void to_json(Json& j, const StrokeWeight& weight);
void from_json(const Json& j, StrokeWeight& weight); // an unknown string throws

}
