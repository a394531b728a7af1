/*
 * Converts between points on one fixed shot and the fractions of it in which marks are stored, so
 * that drag tests can state positions in points. A test makes its model from dragShot, places
 * marks with the unit helpers, finds where to grab with handlePoint and compares the outcome
 * through pointRect. The conversions hold only for a shot of that size.
 */
#pragma once
// Drags of marks on a 1000 × 500 point shot (2000 × 1000 pixels), measured in points.
#include "support/EditorFixture.h"

#include <gtest/gtest.h>

namespace pixoranda::test {

inline constexpr Size dragShotPoints { 1000, 500 };

inline CaptureSpec dragShot()
{
    CaptureSpec spec;
    spec.pixels = { 2000, 1000 };
    spec.screenSize = Size { 1000, 500 };
    return spec;
}

// A rectangle or movement given in points, in unit coordinates of the shot.
inline Rect unitRect(double x, double y, double w, double h)
{
    // For example, (600, 100, 150, 150) becomes (0.6, 0.2, 0.15, 0.3); the two axes have different
    // divisors, so a square in points is not square here.
    return { x / dragShotPoints.width, y / dragShotPoints.height, w / dragShotPoints.width, h / dragShotPoints.height };
}
inline Point unitPoint(double x, double y) { return { x / dragShotPoints.width, y / dragShotPoints.height }; }
inline Size unitMove(double dx, double dy) { return { dx / dragShotPoints.width, dy / dragShotPoints.height }; }
inline Rect pointRect(const Rect& r)
{
    return { r.minX() * dragShotPoints.width, r.minY() * dragShotPoints.height, r.width() * dragShotPoints.width,
        r.height() * dragShotPoints.height };
}

// The default tolerance absorbs the rounding of dividing by the shot's size and multiplying back.
inline void expectRectNear(const Rect& actual, const Rect& expected, const char* name, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance) << name;
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance) << name;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << name;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << name;
}

// A classic magnifier with its lens (600, 100, 150, 150) beside the spot (300, 300, 50, 50) it enlarges.
inline Annotation calloutMagnifier()
{
    Annotation lens = Annotation::make(AnnotationKind::magnifier, unitRect(600, 100, 150, 150), AnnotationColor::red);
    lens.loupe = LoupeStyle {};
    lens.loupe->look = LoupeStyle::Look::classic;
    lens.loupe->placement = LoupeStyle::Placement::callout;
    lens.source = unitRect(300, 300, 50, 50);
    return lens;
}

// Where the selected mark shows the handle.
inline Point handlePoint(const EditorModel& model, AnnotationHitTester::HandleKind kind)
{
    // A mark must be selected, since the optional is read unchecked.
    const Annotation mark = *model.selectedAnnotation();
    for (const AnnotationHitTester::Handle& handle :
        AnnotationHitTester::handles(mark, dragShotPoints.width, dragShotPoints.height))
        if (handle.kind == kind)
            return handle.point;
    // This marks the test as failed but lets it run on, with the origin as the point.
    ADD_FAILURE() << "no such handle";
    return {};
}

}
