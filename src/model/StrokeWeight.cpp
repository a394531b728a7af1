/*
 * Maps stroke weights to names and back through one table, shared by the raw-value and JSON
 * functions so that the two forms agree.
 */
#include "model/StrokeWeight.h"

namespace pixoranda {

namespace {

// A weight added to the enum needs a row here to be written and read.
constexpr std::pair<StrokeWeight, std::string_view> weightNames[] = {
    { StrokeWeight::small, "small" },
    { StrokeWeight::medium, "medium" },
    { StrokeWeight::large, "large" },
};

}

std::string_view rawValue(StrokeWeight weight) { return enumName<StrokeWeight>(weightNames, weight); }

std::optional<StrokeWeight> strokeWeightFromRawValue(std::string_view raw) { return enumFromName<StrokeWeight>(weightNames, raw); }

void to_json(Json& j, const StrokeWeight& weight) { j = std::string(rawValue(weight)); }

void from_json(const Json& j, StrokeWeight& weight) { weight = enumFromJson<StrokeWeight>(weightNames, j, "weight"); }

}
