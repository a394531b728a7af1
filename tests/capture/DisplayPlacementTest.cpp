#include "capture/DisplayPlacement.h"

#include <gtest/gtest.h>

using namespace pixoranda;

// A display at ratio 2 on the left (2560 × 1600 pixels, 1280 × 800 points) and one at ratio 1 to
// its right; Qt keeps each display's top-left corner at its pixel position.
TEST(DisplayPlacement, WindowPixelsBecomePointsByTheDisplayThatHoldsThem)
{
    const std::vector<DisplayPlacement> displays {
        { Rect(0, 0, 1280, 800), QRect(0, 0, 2560, 1600), 2 },
        { Rect(2560, 0, 1920, 1080), QRect(2560, 0, 1920, 1080), 1 },
    };
    struct Case {
        const char* name;
        QRect pixels;
        Rect points;
    };
    for (const auto& [name, pixels, points] : std::initializer_list<Case> {
             { "on the scaled display", QRect(600, 500, 960, 640), Rect(300, 250, 480, 320) },
             { "on the plain display", QRect(2660, 100, 400, 300), Rect(2660, 100, 400, 300) },
             { "mostly on the scaled one, centre on it", QRect(2000, 0, 800, 200), Rect(1000, 0, 400, 100) },
             { "centre off every display, most on the plain one", QRect(2540, 1000, 300, 400), Rect(2540, 1000, 300, 400) },
             { "off every display", QRect(-500, -500, 100, 100), Rect(-250, -250, 50, 50) },
         })
        EXPECT_EQ(pointsOf(displays, pixels), points) << name;

    EXPECT_EQ(pointsOf({}, QRect(10, 20, 30, 40)), Rect(10, 20, 30, 40)) << "without displays pixels are points";
    // And back: the window list's pixels and the screen grab's pixels are one space.
    EXPECT_EQ(pixelsOf(displays[0], Rect(300, 250, 480, 320)), QRect(600, 500, 960, 640));
}
