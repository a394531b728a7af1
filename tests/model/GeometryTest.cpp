/*
 * Pins down how Rect behaves as a half-open area that may be stored with a negative size or be
 * null. Most checks run through tables of literal cases, each with its expected result. A negative
 * size turns up in every test after the first, because operations must work from the standardized
 * edges and not from the raw origin and size. Null is a value of its own, distinct from a
 * zero-sized rectangle, and it passes through the set operations and integral by its own rules.
 */
#include "model/Geometry.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

TEST(RectContains, FarEdgesAreOutside)
{
    struct Case { Point p; bool inside; };
    // The rectangle spans 10 to 30 on both axes. The near edges belong to it and the far ones do
    // not, so 29.9 is inside while 30 is outside on either axis.
    const Rect r { 10, 10, 20, 20 };
    for (const auto& [p, inside] : std::initializer_list<Case> {
             { { 10, 10 }, true }, { { 29.9, 29.9 }, true }, { { 30, 15 }, false }, { { 15, 30 }, false }, { { 9.99, 15 }, false } })
        EXPECT_EQ(r.contains(p), inside) << p.x << "," << p.y;
}

TEST(RectStandardize, NegativeSizesDescribeTheSameArea)
{
    // Adding the size to the origin gives 30 - 20 = 10, so the area runs from 10 to 30. Equality,
    // edges and width all see that area, not the stored fields.
    const Rect negative { 30, 30, -20, -20 };
    EXPECT_EQ(negative, Rect(10, 10, 20, 20));
    EXPECT_EQ(negative.minX(), 10);
    EXPECT_EQ(negative.maxY(), 30);
    EXPECT_EQ(negative.width(), 20);
    EXPECT_TRUE(negative.contains(Point { 10, 10 }));
    // The stored origin is the far corner once standardized, so it falls outside.
    EXPECT_FALSE(negative.contains(Point { 30, 30 }));
    EXPECT_EQ(negative.standardized().size, (Size { 20, 20 }));
}

TEST(RectNullAndEmpty, AreDistinct)
{
    struct Case { Rect r; bool null; bool empty; };
    // A side of zero makes a rectangle empty without making it null. The size -1, -1 is not empty,
    // since it covers the unit square from -1 to 0.
    for (const auto& [r, null, empty] : std::initializer_list<Case> {
             { Rect::null(), true, true }, { Rect(0, 0, 0, 0), false, true }, { Rect(5, 5, 0, 10), false, true },
             { Rect(0, 0, 1, 1), false, false }, { Rect(0, 0, -1, -1), false, false } }) {
        EXPECT_EQ(r.isNull(), null);
        EXPECT_EQ(r.isEmpty(), empty);
    }
    EXPECT_EQ(Rect::null(), Rect::null());
    EXPECT_FALSE(Rect::null() == Rect(0, 0, 0, 0));
    EXPECT_FALSE(Rect(0, 0, 0, 0).contains(Point { 0, 0 }));
}

TEST(RectSetOperations, FollowTheNullRules)
{
    struct Case { Rect a; Rect b; Rect intersection; Rect unionRect; };
    // Disjoint rectangles intersect to null, but their union still spans the gap, up to 20 + 5 =
    // 25. Null swallows an intersection and leaves a union unchanged.
    for (const auto& [a, b, intersection, unionRect] : std::initializer_list<Case> {
             { { 0, 0, 10, 10 }, { 5, 5, 10, 10 }, { 5, 5, 5, 5 }, { 0, 0, 15, 15 } },
             { { 0, 0, 10, 10 }, { 20, 20, 5, 5 }, Rect::null(), { 0, 0, 25, 25 } },
             { { 0, 0, 10, 10 }, Rect::null(), Rect::null(), { 0, 0, 10, 10 } },
             { { 10, 10, -10, -10 }, { 0, 0, 5, 5 }, { 0, 0, 5, 5 }, { 0, 0, 10, 10 } },
         }) {
        EXPECT_EQ(a.intersected(b), intersection);
        EXPECT_EQ(a.united(b), unionRect);
        EXPECT_EQ(a.intersects(b), !intersection.isNull());
    }
}

TEST(RectContainsRect, ComparesEdgesWithoutRounding)
{
    struct Case { Rect outer; Rect inner; bool inside; };
    // Unlike points, rectangles may touch the far edge, so one contains itself. In the third row 5
    // + 6 = 11 passes the edge at 10.
    for (const auto& [outer, inner, inside] : std::initializer_list<Case> {
             { { 0, 0, 10, 10 }, { 0, 0, 10, 10 }, true }, { { 0, 0, 10, 10 }, { 2, 2, 0, 0 }, true },
             { { 0, 0, 10, 10 }, { 5, 5, 6, 1 }, false }, { { 10, 10, -10, -10 }, { 1, 1, 2, 2 }, true },
             { { 0, 0, 10, 10 }, Rect::null(), false }, { Rect::null(), { 0, 0, 1, 1 }, false },
             // The union of these two recomputes the outer width as 0.22200000000000003: still inside.
             { { 0.0899, 0.0781, 0.222, 0.092 }, { 0.09, 0.08, 0.22, 0.09 }, true } })
        EXPECT_EQ(outer.contains(inner), inside) << inner.minX() << "," << inner.minY();
}

TEST(RectInsetOffsetIntegral, Table)
{
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-2, -2), Rect(-2, -2, 14, 14));
    // Insetting by 6 on both sides would leave a width of 10 - 12 = -2. The result is null, not a
    // rectangle with a negative size.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    // The area starts at 10 - 5 = 5, so the offset lands on 6 and 7, and the result has positive
    // sizes.
    EXPECT_EQ(Rect(10, 10, -5, -5).offsetBy(1, 2), Rect(6, 7, 5, 5));

    struct Case { Rect in; Rect out; };
    // Near edges round down and far edges round up. In the second row x runs from -0.5 to 1.5 and
    // becomes -1 to 2, hence the width 3.
    for (const auto& [in, out] : std::initializer_list<Case> {
             { { 0.5, 0.5, 1, 1 }, { 0, 0, 2, 2 } },
             { { -0.5, -1.2, 2, 2.4 }, { -1, -2, 3, 4 } },
             { { 1, 2, 3, 4 }, { 1, 2, 3, 4 } },
             { { 2.9, 2.9, -0.8, -0.8 }, { 2, 2, 1, 1 } } })
        EXPECT_EQ(in.integral(), out) << in.origin.x << "," << in.origin.y;
    EXPECT_TRUE(Rect::null().integral().isNull());
}
