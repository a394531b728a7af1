#pragma once

namespace pixoranda {

// An sRGB colour, components from 0 to 1, alpha straight (not premultiplied).
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend constexpr bool operator==(const Color&, const Color&) = default;

    static constexpr Color grey(double white, double alpha = 1) { return { white, white, white, alpha }; }
    constexpr Color withAlpha(double a) const { return { red, green, blue, a }; }
};

}
