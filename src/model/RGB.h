#pragma once
#include "model/Color.h"
#include "model/Json.h"

#include <cstdint>

namespace pixoranda {

// An opaque sRGB colour of a style or preset, components from 0 to 1. Stored as {"r", "g", "b"}.
struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    friend constexpr bool operator==(const RGB&, const RGB&) = default;

    // 0xRRGGBB: each component is its byte divided by 255, exactly.
    static constexpr RGB fromHexValue(std::uint32_t rrggbb)
    {
        return { ((rrggbb >> 16) & 0xFF) / 255.0, ((rrggbb >> 8) & 0xFF) / 255.0, (rrggbb & 0xFF) / 255.0 };
    }
    static constexpr RGB white() { return { 1, 1, 1 }; }
    constexpr Color color(double alpha = 1) const { return { r, g, b, alpha }; }
};

void to_json(Json& j, const RGB& c);
void from_json(const Json& j, RGB& c); // all three keys required

}
