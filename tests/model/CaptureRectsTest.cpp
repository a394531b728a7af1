/*
 * Checks three rectangle helpers: scaling into a container's unit coordinates, conversion to
 * Quartz coordinates, and comparison within a tolerance.
 */
#include "model/CaptureRects.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

TEST(NormalizedRect, GivesUnitCoordinatesOfTheContainer)
{
    EXPECT_EQ(normalizedRect({ 150, 100, 50, 25 }, { 100, 50, 200, 100 }), Rect(0.25, 0.5, 0.25, 0.25));
    // The same two rectangles written with negative sizes: 200 − 50 = 150 and 300 − 200 = 100, so
    // the result must not change.
    EXPECT_EQ(normalizedRect({ 200, 125, -50, -25 }, { 300, 150, -200, -100 }), Rect(0.25, 0.5, 0.25, 0.25));
    // A container without width or height cannot be divided by and gives a zero rectangle.
    for (const Rect container : { Rect(0, 0, 0, 100), Rect(0, 0, 100, 0), Rect::null() })
        EXPECT_EQ(normalizedRect({ 10, 10, 5, 5 }, container), Rect(0, 0, 0, 0));
}

TEST(ScreenRectToQuartz, IsTheIdentityInTopLeftScreenSpace)
{
    const Rect r { 12, 34, 56, 78 };
    EXPECT_EQ(screenRectToQuartz(r), r);
    EXPECT_EQ(screenRectToQuartz(screenRectToQuartz(r)), r);
}

TEST(RectsNearlyEqual, DifferencesMustBeStrictlyBelowTheTolerance)
{
    struct Case { Rect a, b; double tolerance; bool expected; };
    // Each field counts alone, so three differences of 0.9 pass a tolerance of 1.
    for (const auto& [a, b, tolerance, expected] : std::initializer_list<Case> {
             { { 0, 0, 10, 10 }, { 0.5, 0, 10, 10 }, 1, true },  { { 0, 0, 10, 10 }, { 1, 0, 10, 10 }, 1, false },
             { { 0, 0, 10, 10 }, { 0, 0, 10, 11 }, 1, false },   { { 0, 0, 10, 10 }, { 10, 10, -10, -10 }, 0.1, true },
             { { 0, 0, 10, 10 }, { 0, 0.9, 10.9, 9.1 }, 1, true }, { { 0, 0, 1, 1 }, { 0, 0, 1, 1 }, 0, false } })
        EXPECT_EQ(rectsNearlyEqual(a, b, tolerance), expected);
}
