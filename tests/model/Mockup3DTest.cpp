/*
 * Checks the matrix that tilts a card in perspective, together with the helpers that invert it,
 * project points through it, and limit or snap the offset of a shot. Expected values are mostly
 * found by projecting corners and comparing positions, since a projective matrix means the same at
 * any scale. Degenerate input has a defined answer: the identity matrix, or the point left as it
 * was.
 */
#include "model/Mockup3D.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

// Keeps the three angles fixed, so tests that pass a perspective vary that one value alone.
Mockup3D tilted(double perspective = 40)
{
    return { .on = true, .perspective = perspective, .tiltX = 12, .angleY = -18, .rotateZ = 7 };
}

void expectNear(const Matrix3x3& a, const Matrix3x3& b, double tolerance = 1e-9)
{
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

}

TEST(Mockup3DTransform, IsTheIdentityWhenOffOrEmpty)
{
    Mockup3D off = tilted();
    off.on = false;
    EXPECT_EQ(off.transform({ 0, 0, 800, 600 }), identityMatrix3x3);
    // An empty rectangle, whether through zero width, zero height or null, gives the exact
    // identity even with the effect on.
    for (const Rect& r : { Rect(0, 0, 0, 600), Rect(0, 0, 800, 0), Rect::null() })
        EXPECT_EQ(tilted().transform(r), identityMatrix3x3);
}

TEST(Mockup3DTransform, WithoutAnglesOnlyShrinksAboutTheCentre)
{
    const Mockup3D flat { .on = true, .perspective = 40, .tiltX = 0, .angleY = 0, .rotateZ = 0 };
    const Rect r { 100, 50, 800, 600 };
    const Matrix3x3 m = flat.transform(r);
    // The centre is 100 + 400 = 500 by 50 + 300 = 350. With no angles the perspective has nothing
    // to distort, and the scale 0.92 moves the left edge from 100 to 500 - 0.92 * 400 = 132.
    for (const Point corner : { Point { 100, 50 }, Point { 900, 50 }, Point { 100, 650 }, Point { 900, 650 } }) {
        const Point p = projectPoint(m, corner.x, corner.y);
        EXPECT_NEAR(p.x, 500 + 0.92 * (corner.x - 500), 1e-9);
        EXPECT_NEAR(p.y, 350 + 0.92 * (corner.y - 350), 1e-9);
    }
}

TEST(Mockup3DTransform, PerspectiveIsLimitedAtBothEnds)
{
    const Rect r { 0, 0, 800, 600 };
    // Values below 0 act as 0 and values above 100 act as 100. The last check shows that the
    // setting still has an effect between the limits.
    EXPECT_EQ(tilted(0).transform(r), tilted(-5).transform(r));
    EXPECT_EQ(tilted(100).transform(r), tilted(250).transform(r));
    EXPECT_NE(tilted(40).transform(r), tilted(100).transform(r));
}

TEST(Mockup3DTransform, ScalesWithTheRectangle)
{
    const Matrix3x3 small = tilted().transform({ 0, 0, 842, 500 });
    const Matrix3x3 large = tilted().transform({ 0, 0, 1684, 1000 });
    // Corners are given as fractions, so the same relative spot is projected on both cards. The
    // second card is exactly twice the first, so its projected points must be twice as far from
    // the origin.
    for (const Point corner : { Point { 0, 0 }, Point { 1, 0 }, Point { 0, 1 }, Point { 1, 1 }, Point { 0.3, 0.7 } }) {
        const Point a = projectPoint(small, corner.x * 842, corner.y * 500);
        const Point b = projectPoint(large, corner.x * 1684, corner.y * 1000);
        EXPECT_NEAR(b.x, 2 * a.x, 1e-6);
        EXPECT_NEAR(b.y, 2 * a.y, 1e-6);
    }
}

TEST(Mockup3DTransform, TiltsTheCardInPerspective)
{
    // Turned about the vertical axis by a negative angle, the right edge comes nearer and looks taller.
    const Mockup3D turned { .on = true, .perspective = 40, .tiltX = 0, .angleY = -18, .rotateZ = 0 };
    const Matrix3x3 m = turned.transform({ 0, 0, 800, 600 });
    // Each height is the distance between the projected bottom and top corners of one side.
    const double leftHeight = projectPoint(m, 0, 600).y - projectPoint(m, 0, 0).y;
    const double rightHeight = projectPoint(m, 800, 600).y - projectPoint(m, 800, 0).y;
    EXPECT_GT(rightHeight, leftHeight);
}

TEST(InvertMatrix3x3, RoundTripsAndFallsBackToTheIdentity)
{
    EXPECT_EQ(invertMatrix3x3(identityMatrix3x3), identityMatrix3x3);
    // An all-zero matrix has determinant zero and no inverse, so the identity stands in for it.
    EXPECT_EQ(invertMatrix3x3(Matrix3x3 {}), identityMatrix3x3);
    EXPECT_EQ(invertMatrix3x3({ 1, 2, 3, 2, 4, 6, 0, 0, 1 }), identityMatrix3x3); // rows 1 and 2 dependent
    // NaN spreads into the determinant, and comparisons such as less-than are false for NaN, so a
    // check for a small determinant alone would let it through.
    EXPECT_EQ(invertMatrix3x3({ NAN, 0, 0, 0, 1, 0, 0, 0, 1 }), identityMatrix3x3);

    const Matrix3x3 m = tilted().transform({ 20, 30, 1440, 900 });
    const Matrix3x3 inverse = invertMatrix3x3(m);
    // Mapping a point forwards and then through the inverse must return it. The rectangle runs
    // from (20, 30) to (1460, 930), so its two opposite corners are covered along with points
    // inside.
    for (const Point p : { Point { 20, 30 }, Point { 1460, 930 }, Point { 700, 400 }, Point { 1300, 90 } }) {
        const Point mapped = projectPoint(m, p.x, p.y);
        const Point back = projectPoint(inverse, mapped.x, mapped.y);
        EXPECT_NEAR(back.x, p.x, 1e-6);
        EXPECT_NEAR(back.y, p.y, 1e-6);
    }
    // The inverse of the inverse is the matrix up to the projective scale; compare after normalising.
    Matrix3x3 twice = invertMatrix3x3(inverse);
    Matrix3x3 normalised = m;
    // Dividing each matrix by its last element sets that element to 1 in both, which removes the
    // free scale factor.
    for (size_t i = 0; i < 9; ++i) {
        twice[i] /= invertMatrix3x3(inverse)[8];
        normalised[i] /= m[8];
    }
    expectNear(twice, normalised, 1e-9);
}

TEST(ProjectPoint, LeavesThePointWhenWIsTooSmall)
{
    // The matrix is read row by row, and the last row gives the divisor w. With w at 0 or 1e-10
    // the point comes back unchanged; with w = 2 the result is (2 * 3 + 5) / 2 = 5.5 and (2 * 4 +
    // 5) / 2 = 6.5.
    EXPECT_EQ(projectPoint({ 2, 0, 5, 0, 2, 5, 0, 0, 0 }, 3, 4), (Point { 3, 4 }));
    EXPECT_EQ(projectPoint({ 2, 0, 5, 0, 2, 5, 0, 0, 1e-10 }, 3, 4), (Point { 3, 4 }));
    EXPECT_EQ(projectPoint({ 2, 0, 5, 0, 2, 5, 0, 0, 2 }, 3, 4), (Point { 5.5, 6.5 }));
}

TEST(SnapOffset, SnapsInOrderWithInclusiveTolerance)
{
    struct Case { double value, target, tolerance, expected; };
    // The candidates are 0, the negative target and the target, and 0 is tried first: 3 is nearer
    // to 2 yet snaps to 0. A distance equal to the tolerance still snaps, so 106 goes to 100 while
    // 106.5 stays.
    for (const auto& [value, target, tolerance, expected] : std::initializer_list<Case> {
             { 5, 100, 6, 0 }, { -97, 100, 6, -100 }, { 104, 100, 6, 100 }, { 50, 100, 6, 50 }, { 3, 2, 6, 0 },
             { 6, 100, 6, 0 }, { 106, 100, 6, 100 }, { 106.5, 100, 6, 106.5 }, { -94, 100, 6, -100 } })
        EXPECT_EQ(snapOffset(value, target, tolerance), expected) << value << " " << target;
}

TEST(ClampShotOffset, KeepsPartOfTheShotOnTheCanvas)
{
    // The arguments are offset, shot size and canvas size. The limit on each axis is half the sum
    // of both sides less 60, or less the shot's side if that is shorter: (1000 + 1200) / 2 - 60 =
    // 1040 and (600 + 800) / 2 - 60 = 640. For a shot 40 wide it is 620 - 40 = 580.
    EXPECT_EQ(clampShotOffset({ 2000, -700 }, { 1000, 600 }, { 1200, 800 }), (Size { 1040, -640 }));
    EXPECT_EQ(clampShotOffset({ -30, 20 }, { 1000, 600 }, { 1200, 800 }), (Size { -30, 20 }));
    // A narrow shot may move only until its far edge meets the canvas edge.
    EXPECT_EQ(clampShotOffset({ 900, 0 }, { 40, 40 }, { 1200, 800 }), (Size { 580, 0 }));
    // A limit that is not positive pins the shot to the centre.
    EXPECT_EQ(clampShotOffset({ 50, -50 }, { 0, 0 }, { 0, 0 }), (Size { 0, 0 }));
}
