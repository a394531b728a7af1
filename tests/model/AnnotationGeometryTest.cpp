/*
 * Checks the geometry and colour rules of Annotation: bending arrows, bounding points, magnifying,
 * rotating, moving and choosing colours. Positions are fractions of a space, whose width and
 * height are passed to withArrowCurve() because a bend depends on real lengths. The helpers build
 * marks from a kind, a frame or points, and the tests compare results with fixed values, within
 * 1e-9 where rounding can creep in.
 */
#include "model/Annotation.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;

namespace {

Annotation markOf(AnnotationKind kind, Rect frame = { 0.1, 0.1, 0.2, 0.2 }, AnnotationColor color = AnnotationColor::red)
{
    return Annotation::make(kind, frame, color);
}

Annotation arrow(std::vector<Point> points)
{
    Annotation mark = markOf(AnnotationKind::arrow);
    // Taken before the points are moved away, since the vector's content cannot be relied on after
    // that.
    mark.frame = pointsBoundingRect(points);
    mark.points = std::move(points);
    return mark;
}

void expectNear(Point a, Point b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

void expectNear(const Rect& a, const Rect& b, const char* what)
{
    expectNear(a.origin, b.origin, what);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-9) << what;
    EXPECT_NEAR(a.size.height, b.size.height, 1e-9) << what;
}

}

TEST(ArrowCurve, CurvingAStraightArrow)
{
    const Annotation curved = arrow({ { 0.1, 0.5 }, { 0.5, 0.5 } }).withArrowCurve(true, 1000, 500);
    ASSERT_EQ(curved.points->size(), 3u);
    // Points are stored as start, end, control. In a 1000 by 500 space the arrow is 400 units long
    // and the control stands off by 0.3 of that, 120 units; 120 / 500 = 0.24, and 0.5 - 0.24 =
    // 0.26.
    expectNear((*curved.points)[2], { 0.3, 0.26 }, "control: 120 units above the midpoint");
    const std::vector<Point> path = curved.arrowPath();
    ASSERT_EQ(path.size(), 25u);
    expectNear(path.front(), { 0.1, 0.5 }, "first sample");
    // With 25 samples, index 12 is t = 0.5, where a quadratic curve lies halfway between the chord
    // and the control: (0.5 + 0.26) / 2 = 0.38.
    expectNear(path[12], { 0.3, 0.38 }, "13th sample");
    expectNear(path.back(), { 0.5, 0.5 }, "last sample");
    // Here y = 0.5625 * 0.5 + 0.375 * 0.26 + 0.0625 * 0.5 = 0.41.
    expectNear(path[6], { 0.2, 0.41 }, "t = 0.25");
    // The frame encloses the drawn curve, from 0.38 to 0.5, and not the control at 0.26.
    expectNear(curved.frame, { 0.1, 0.38, 0.4, 0.12 }, "frame");

    // an arrow pointing down bends to its left, which is towards +x on screen
    const Annotation down = arrow({ { 0.5, 0.1 }, { 0.5, 0.5 } }).withArrowCurve(true, 100, 100);
    // The arrow is 40 units long, so the control moves 12 units, or 0.12, from x 0.5 to 0.62.
    expectNear((*down.points)[2], { 0.62, 0.3 }, "down arrow control");
    // with a side of 0 the rule takes the side as 1
    const Annotation flat = arrow({ { 0.1, 0.5 }, { 0.5, 0.5 } }).withArrowCurve(true, 0, 0);
    expectNear((*flat.points)[2], { 0.3, 0.38 }, "zero-size space");
}

TEST(ArrowCurve, OnlyChangesWhatItMust)
{
    const Annotation straight = arrow({ { 0.1, 0.5 }, { 0.5, 0.5 } });
    const Annotation curved = straight.withArrowCurve(true, 1000, 500);
    EXPECT_EQ(straight.withArrowCurve(false, 1000, 500), straight);
    EXPECT_EQ(curved.withArrowCurve(true, 1000, 500), curved);

    const Annotation back = curved.withArrowCurve(false, 1000, 500);
    // Straightening drops the control and takes the frame from the two ends, so its height falls
    // from 0.12 to 0.
    EXPECT_EQ(*back.points, (std::vector<Point> { { 0.1, 0.5 }, { 0.5, 0.5 } }));
    expectNear(back.frame, { 0.1, 0.5, 0.4, 0 }, "straightened frame");
    EXPECT_EQ(back.id, straight.id);

    // Four points do not count as a curve: the path is just the first two, and bending takes the
    // second as its end and leaves three points in all.
    const Annotation four = arrow({ { 0.1, 0.1 }, { 0.2, 0.2 }, { 0.3, 0.1 }, { 0.9, 0.9 } });
    EXPECT_EQ(four.withArrowCurve(false, 100, 100), four);
    EXPECT_EQ(four.arrowPath(), (std::vector<Point> { { 0.1, 0.1 }, { 0.2, 0.2 } }));
    const Annotation fourCurved = four.withArrowCurve(true, 100, 100);
    ASSERT_EQ(fourCurved.points->size(), 3u);
    EXPECT_EQ((*fourCurved.points)[1], (Point { 0.2, 0.2 }));

    // A box, and arrows with fewer than two points, have nothing to bend and come back equal.
    const Annotation box = markOf(AnnotationKind::box);
    EXPECT_EQ(box.withArrowCurve(true, 100, 100), box);
    const Annotation onePoint = arrow({ { 0.1, 0.1 } });
    EXPECT_EQ(onePoint.withArrowCurve(true, 100, 100), onePoint);
    Annotation pointless = markOf(AnnotationKind::arrow);
    EXPECT_EQ(pointless.withArrowCurve(true, 100, 100), pointless);
    EXPECT_TRUE(pointless.arrowPath().empty());
    EXPECT_EQ(arrow({ { 0.3, 0.3 } }).arrowPath(), (std::vector<Point> { { 0.3, 0.3 } }));
}

TEST(MarkGeometry, PointsBoundingRect)
{
    EXPECT_EQ(pointsBoundingRect({}), (Rect { 0, 0, 0, 0 }));
    EXPECT_EQ(pointsBoundingRect({ { 0.4, 0.7 } }), (Rect { 0.4, 0.7, 0, 0 }));
    expectNear(pointsBoundingRect({ { 0.2, 0.3 }, { 0.1, 0.5 } }), { 0.1, 0.3, 0.1, 0.2 }, "two points");
}

TEST(MarkGeometry, Magnification)
{
    Annotation lens = markOf(AnnotationKind::magnifier, { 0.1, 0.1, 0.2, 0.2 });
    // Without a source the factor is 2; with one it is frame width over source width, 0.2 / 0.05 =
    // 4. A zero width in either gives 1.
    EXPECT_DOUBLE_EQ(lens.magnification(), 2);
    lens.source = Rect { 0.5, 0.5, 0.05, 0.05 };
    EXPECT_DOUBLE_EQ(lens.magnification(), 4);
    lens.source = Rect { 0.5, 0.5, 0, 0.05 };
    EXPECT_DOUBLE_EQ(lens.magnification(), 1);
    EXPECT_DOUBLE_EQ(markOf(AnnotationKind::magnifier, { 0.1, 0.1, 0, 0.2 }).magnification(), 1);
}

TEST(MarkGeometry, InPlaceMagnifiers)
{
    using L = LoupeStyle;
    struct Case { AnnotationKind kind; std::optional<LoupeStyle> loupe; bool inPlace; };
    // Glass counts as in place even with the callout placement, while classic follows its
    // placement. A magnifier without a loupe does not count, nor does a box that has one.
    for (const auto& [kind, loupe, inPlace] : std::initializer_list<Case> {
             { AnnotationKind::magnifier, std::nullopt, false },
             { AnnotationKind::magnifier, L { L::Look::glass, L::Shape::circle, L::Placement::callout }, true },
             { AnnotationKind::magnifier, L { L::Look::classic, L::Shape::circle, L::Placement::callout }, false },
             { AnnotationKind::magnifier, L { L::Look::classic, L::Shape::rounded, L::Placement::inPlace }, true },
             { AnnotationKind::box, L { L::Look::glass, L::Shape::circle, L::Placement::inPlace }, false },
         }) {
        Annotation mark = markOf(kind);
        mark.loupe = loupe;
        EXPECT_EQ(mark.isInPlaceMagnifier(), inPlace);
    }
}

TEST(MarkGeometry, EffectiveRotation)
{
    const QUuid owner = QUuid::createUuid();
    struct Case { AnnotationKind kind; std::optional<double> rotation; bool attached; double expected; };
    // A highlight turns only when attached to another mark, a circle's rotation is ignored, and a
    // missing rotation counts as 0. isRotatable() goes by kind alone, so an attached highlight has
    // an angle and is still not rotatable.
    for (const auto& [kind, rotation, attached, expected] : std::initializer_list<Case> {
             { AnnotationKind::box, 30, false, 30 }, { AnnotationKind::text, -45, false, -45 },
             { AnnotationKind::image, std::nullopt, false, 0 }, { AnnotationKind::highlight, 30, false, 0 },
             { AnnotationKind::highlight, 30, true, 30 }, { AnnotationKind::circle, 10, false, 0 },
             { AnnotationKind::arrow, std::nullopt, true, 0 },
         }) {
        Annotation mark = markOf(kind);
        mark.rotation = rotation;
        if (attached)
            mark.attachedTo = owner;
        EXPECT_EQ(mark.effectiveRotation(), expected) << rawValue(kind);
        EXPECT_EQ(mark.isRotatable(), kind == AnnotationKind::box || kind == AnnotationKind::text || kind == AnnotationKind::image);
    }
}

TEST(MarkGeometry, OffsetMovesEveryPosition)
{
    // Eighths and sixteenths are exact in binary, so the moved source and points can be compared
    // without a tolerance: 0.125 - 0.0625 = 0.0625.
    Annotation mark = arrow({ { 0.125, 0.125 }, { 0.375, 0.25 } });
    mark.source = Rect { 0.5, 0.5, 0.125, 0.125 };
    mark.rotation = 12;
    const Annotation moved = mark.offsetBy(0.25, -0.0625);
    expectNear(moved.frame, mark.frame.offsetBy(0.25, -0.0625), "frame");
    EXPECT_EQ(*moved.source, (Rect { 0.75, 0.4375, 0.125, 0.125 }));
    EXPECT_EQ(*moved.points, (std::vector<Point> { { 0.375, 0.0625 }, { 0.625, 0.1875 } }));
    EXPECT_FALSE(moved.tip.has_value());
    EXPECT_EQ(moved.rotation, 12);

    Annotation text = markOf(AnnotationKind::text);
    text.tip = Point { 0.5, 0.5 };
    EXPECT_EQ(text.offsetBy(0.25, 0.25).tip, (Point { 0.75, 0.75 }));
    EXPECT_FALSE(text.offsetBy(0.25, 0.25).source.has_value());
    EXPECT_FALSE(text.offsetBy(0.25, 0.25).points.has_value());
}

TEST(MarkGeometry, DisplayAndTextColours)
{
    Annotation box = markOf(AnnotationKind::box, {}, AnnotationColor::blue);
    EXPECT_EQ(box.displayColor(), paletteColor(AnnotationColor::blue));
    box.colorHex = QStringLiteral("#FF8000");
    EXPECT_EQ(box.displayColor(), (Color { 1, 128 / 255.0, 0 }));
    // Five digits are not a valid colour, so the mark falls back to its palette colour.
    box.colorHex = QStringLiteral("#FF800");
    EXPECT_EQ(box.displayColor(), paletteColor(AnnotationColor::blue));

    Annotation text = markOf(AnnotationKind::text, {}, AnnotationColor::green);
    text.colorHex = QStringLiteral("#FF8000");
    EXPECT_EQ(text.displayColor(), paletteColor(AnnotationColor::green)); // a text mark's own colorHex plays no part
    // A text mark takes its colour from the style's own hex; when the style has none, or one that
    // cannot be read, the palette colour stands.
    text.textStyle = TextStyle();
    EXPECT_EQ(text.textColor(), paletteColor(AnnotationColor::green));
    text.textStyle->colorHex = QStringLiteral("#102030");
    EXPECT_EQ(text.displayColor(), (Color { 16 / 255.0, 32 / 255.0, 48 / 255.0 }));
    text.textStyle->colorHex = QStringLiteral("garbage");
    EXPECT_EQ(text.textColor(), paletteColor(AnnotationColor::green));
}
