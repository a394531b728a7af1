/*
 * Checks which mark, or which part of one, lies under a point, how far a mark's bounds reach and
 * where its handles sit. Marks and points are given as fractions of a space whose width and height
 * in points are passed along, while reaches and outsets are fixed in points, so the expected
 * numbers come from dividing points by that space. Marks are built with markOf, adjusted field by
 * field, then sent one at a time through topmostAnnotation by hits and expectHits, or straight to
 * bounds, handles and magnifierPart. The tests share constants only, so they can run in any order.
 */
#include "model/AnnotationHitTester.h"

#include "model/TextBlock.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;
using namespace pixoranda::AnnotationHitTester;

namespace {

// A 1000 × 1000 point space: 0.001 is one point.
constexpr double W = 1000;
// In a square space a turn looks the same in fractions as in points. The last test uses 2000 × 500
// to tell the two apart.
constexpr double H = 1000;

// Strokes get an empty frame here and their points afterwards. Steps and texts get a frame of zero
// size, because bounds works out their extent from the frame's origin.
Annotation markOf(AnnotationKind kind, Rect frame)
{
    return Annotation::make(kind, frame, AnnotationColor::red);
}

// Puts the mark in a list of one, so stacking order plays no part. The pointer that comes back
// leads into this local array, so it can be compared with null here but must not be handed on.
bool hits(const Annotation& mark, Point p, double w = W, double h = H)
{
    const Annotation marks[] = { mark };
    return topmostAnnotation(marks, p, w, h) != nullptr;
}

struct HitCase {
    Point p;
    bool hit;
};

// Runs in the default 1000 × 1000 space. EXPECT lets the loop go on after a failure, so one run
// reports each wrong point, named by its label and coordinates.
void expectHits(const Annotation& mark, std::initializer_list<HitCase> cases, const char* what)
{
    for (const auto& [p, hit] : cases)
        EXPECT_EQ(hits(mark, p), hit) << what << " at " << p.x << "," << p.y;
}

// The default tolerance is a millionth of a point in the 1000-point space: room for rounding in
// the arithmetic, but too tight for an expected value that was itself cut to a few digits.
void expectNear(Point a, Point b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

using T = HandleKind::Type;

// Keeps the order of the list, so comparing the result checks order and count as well as kinds.
std::vector<HandleKind> kindsOf(const std::vector<Handle>& list)
{
    std::vector<HandleKind> kinds;
    for (const Handle& h : list)
        kinds.push_back(h.kind);
    return kinds;
}

// Runs row by row from the top-left, with -1 for left or top and 1 for right or bottom. Tests
// below index into this order: 0 is the top-left handle and 7 the bottom-right.
const std::vector<HandleKind> eightResize { HandleKind::resize(-1, -1), HandleKind::resize(0, -1), HandleKind::resize(1, -1),
    HandleKind::resize(-1, 0), HandleKind::resize(1, 0), HandleKind::resize(-1, 1), HandleKind::resize(0, 1), HandleKind::resize(1, 1) };

}

TEST(HitTesting, BoxIsHitOnItsOutlineBand)
{
    // The frame spans 0.1 to 0.3 both ways, 200 points a side.
    const Annotation box = markOf(AnnotationKind::box, { 0.1, 0.1, 0.2, 0.2 });
    // The band is wider outside than inside. Outward, 9 points beyond the edge (0.309) still hits
    // and 11 (0.311) does not; inward, 5 points (0.105) hits and 7 (0.107) does not. The middle
    // stays open, so marks under a box can be picked.
    expectHits(box, { { { 0.2, 0.2 }, false }, { { 0.1, 0.2 }, true }, { { 0.095, 0.2 }, true }, { { 0.085, 0.2 }, false },
                        { { 0.105, 0.2 }, true }, { { 0.107, 0.2 }, false }, { { 0.2, 0.309 }, true }, { { 0.2, 0.311 }, false } },
        "box");
    // In a 10-point box the centre is 5 points from each edge, so the inner bands meet and no hole
    // is left in the middle.
    expectHits(markOf(AnnotationKind::box, { 0.5, 0.5, 0.01, 0.01 }), { { { 0.505, 0.505 }, true }, { { 0.491, 0.505 }, true } },
        "10-point box");
}

TEST(HitTesting, CircleIsHitOnABandAroundTheEllipse)
{
    const Annotation circle = markOf(AnnotationKind::circle, { 0.4, 0.4, 0.2, 0.2 });
    // The radius is 100 points about (0.5, 0.5). Distances of 109 (y 0.391) and 91 (y 0.409) hit,
    // and 89 (y 0.411) misses. On the diagonal, 0.4293 is 70.7 points off on both axes, a distance
    // of 100, while 0.45 gives 70.7 and falls in the hole.
    expectHits(circle, { { { 0.5, 0.5 }, false }, { { 0.5, 0.4 }, true }, { { 0.5, 0.391 }, true }, { { 0.5, 0.411 }, false },
                           { { 0.5, 0.409 }, true }, { { 0.6, 0.5 }, true }, { { 0.4293, 0.4293 }, true }, { { 0.45, 0.45 }, false } },
        "circle");
    // An ellipse this small is not hit at all, neither at its centre nor on its left edge, unlike
    // the small box above.
    expectHits(markOf(AnnotationKind::circle, { 0.5, 0.5, 0.002, 0.002 }), { { { 0.501, 0.501 }, false }, { { 0.5, 0.501 }, false } },
        "2-point circle");
}

TEST(HitTesting, StepIsADisc)
{
    const Annotation step = markOf(AnnotationKind::step, { 0.5, 0.5, 0, 0 });
    // The frame has no size; bounds centres a 34-point square on its origin, so the left edge is
    // 0.5 - 0.017 = 0.483.
    const Rect b = bounds(step, W, H);
    EXPECT_NEAR(b.minX(), 0.483, 1e-12);
    EXPECT_NEAR(b.width(), 0.034, 1e-12);
    // Inside the square bounds but outside the disc: 13 points on both axes is 18.4 from the
    // centre, beyond the radius of 17. At 12 points the distance is 16.97, which hits.
    EXPECT_TRUE(b.contains({ 0.513, 0.513 }));
    expectHits(step, { { { 0.512, 0.512 }, true }, { { 0.513, 0.513 }, false }, { { 0.5, 0.516 }, true }, { { 0.5, 0.518 }, false } },
        "step");
}

TEST(HitTesting, StrokesAreHitWithinTheirWeightsReach)
{
    Annotation line = markOf(AnnotationKind::arrow, {});
    line.points = std::vector<Point> { { 0.1, 0.5 }, { 0.5, 0.5 } };
    // Changing the points does not update the frame, so the two are set together.
    line.frame = pointsBoundingRect(*line.points);
    struct Case { std::optional<StrokeWeight> weight; double inside, outside; };
    // The line lies at y 0.5, so y - 0.5 is the distance from it. The reach falls between 7.9 and
    // 8.1 points without a weight, near 7.25 for small and near 9.25 for large.
    for (const auto& [weight, inside, outside] : std::initializer_list<Case> {
             { std::nullopt, 0.5079, 0.5081 }, { StrokeWeight::small, 0.50724, 0.50726 }, { StrokeWeight::large, 0.50924, 0.50926 } }) {
        line.weight = weight;
        EXPECT_TRUE(hits(line, { 0.3, inside })) << inside;
        EXPECT_FALSE(hits(line, { 0.3, outside })) << outside;
    }
    // Back to no weight, whose reach is about 8 points: 6 points past the tail hits and 9 misses.
    line.weight.reset();
    EXPECT_TRUE(hits(line, { 0.094, 0.5 }));  // round end: 6 points beyond the tail
    EXPECT_FALSE(hits(line, { 0.091, 0.5 }));

    Annotation pencil = markOf(AnnotationKind::pencil, {});
    pencil.points = std::vector<Point> { { 0.2, 0.2 }, { 0.3, 0.3 }, { 0.4, 0.2 } };
    pencil.frame = pointsBoundingRect(*pencil.points);
    // The points form an open V. (0.3, 0.25) lies between its arms, about 35 points from either,
    // so neither the area inside nor the frame counts as a hit; (0.35, 0.25) is the middle of the
    // second arm.
    expectHits(pencil, { { { 0.3, 0.295 }, true }, { { 0.3, 0.25 }, false }, { { 0.35, 0.25 }, true } }, "pencil");
    pencil.points = std::vector<Point> { { 0.2, 0.2 } };
    // A single point makes no segment to measure from, so even that exact point misses.
    EXPECT_FALSE(shapeHit(pencil, { 0.2, 0.2 }, W, H));
}

TEST(HitTesting, TopmostIsTheLastMarkThatIsHit)
{
    const Annotation lower = markOf(AnnotationKind::redact, { 0.1, 0.1, 0.5, 0.5 });
    const Annotation upper = markOf(AnnotationKind::highlight, { 0.3, 0.3, 0.5, 0.5 });
    const Annotation ring = markOf(AnnotationKind::box, { 0.2, 0.2, 0.5, 0.5 });
    // Expected results are addresses within this vector, since topmostAnnotation returns a pointer
    // to an element of the list it was given. The vector must stay unchanged while they are
    // compared.
    const std::vector<Annotation> marks { lower, upper, ring };
    struct Case { Point p; const Annotation* expected; };
    // At (0.4, 0.4) all three frames overlap: the ring is last but hollow there, so the highlight
    // below it wins over the redaction. At (0.2, 0.4) the point is on the ring's left edge, and
    // the ring wins.
    for (const auto& [p, expected] : std::initializer_list<Case> {
             { { 0.4, 0.4 }, &marks[1] }, { { 0.2, 0.4 }, &marks[2] }, { { 0.15, 0.15 }, &marks[0] },
             { { 0.75, 0.75 }, &marks[1] }, { { 0.95, 0.95 }, nullptr } })
        EXPECT_EQ(topmostAnnotation(marks, p, W, H), expected) << p.x << "," << p.y;
    EXPECT_EQ(topmostAnnotation({}, { 0.5, 0.5 }, W, H), nullptr);
}

TEST(HitTesting, RotatedMarksAreTestedInTheirOwnFrame)
{
    Annotation box = markOf(AnnotationKind::box, { 0.1, 0.1, 0.4, 0.1 });
    box.rotation = 90;
    // About its centre (0.3, 0.15) the 400 × 100 box turns upright, covering x 0.25 to 0.35 and y
    // -0.05 to 0.35. The first and last points are on its new sides, the second is on the old left
    // edge and the third is the hollow centre.
    expectHits(box, { { { 0.25, 0.3 }, true }, { { 0.1, 0.15 }, false }, { { 0.3, 0.15 }, false }, { { 0.35, 0.0 }, true } }, "rotated box");

    Annotation highlight = markOf(AnnotationKind::highlight, { 0.1, 0.1, 0.4, 0.1 });
    highlight.rotation = 90;
    // The rotation is set but has no effect until the highlight is attached; after that the same
    // two points swap results.
    expectHits(highlight, { { { 0.12, 0.12 }, true }, { { 0.3, 0.3 }, false } }, "unattached highlight ignores rotation");
    highlight.attachedTo = QUuid::createUuid();
    expectHits(highlight, { { { 0.12, 0.12 }, false }, { { 0.3, 0.3 }, true } }, "attached highlight turns");

    EXPECT_TRUE(hits(box, { 0.1, 0.15 }, 0, 0)); // no space: the plain frame, unturned
}

TEST(HitTesting, TextBoxIsMeasuredWithTheSharedHelper)
{
    Annotation text = markOf(AnnotationKind::text, { 0.1, 0.2, 0, 0 });
    text.text = QStringLiteral("Hello world");
    // The text starts 100 points from the left, leaving 900, and is measured with 10 fewer. Since
    // text.textStyle is unset, the default style applies.
    const Size measured = TextBlock::measure(*text.text, TextStyle(), 890);
    const Rect b = bounds(text, W, H);
    EXPECT_DOUBLE_EQ(b.minX(), 0.1);
    EXPECT_DOUBLE_EQ(b.minY(), 0.2);
    // Bounds add 6 points to the measured width and 4 to the height, while the top-left corner
    // stays at the frame's origin.
    EXPECT_DOUBLE_EQ(b.width(), (measured.width + 6) / W);
    EXPECT_DOUBLE_EQ(b.height(), (measured.height + 4) / H);
    expectHits(text, { { { 0.101, 0.201 }, true }, { { b.maxX() - 0.0005, b.maxY() - 0.0005 }, true }, { { b.maxX() + 0.0005, 0.205 }, false } },
        "text");

    Annotation empty = text;
    empty.text.reset();
    Annotation space = text;
    space.text = QStringLiteral(" ");
    // Without text the bounds are those of a single space, so an empty mark keeps an area that can
    // be clicked.
    EXPECT_EQ(bounds(empty, W, H), bounds(space, W, H));

    Annotation wrapped = text;
    wrapped.text = QStringLiteral("A longer sentence that wraps onto several lines");
    wrapped.wrapWidth = 100;
    // The wrap width limits the text alone: 100 points plus the 6 of padding give 0.106.
    EXPECT_LE(bounds(wrapped, W, H).width(), 0.106);
    EXPECT_GT(bounds(wrapped, W, H).height(), 2 * b.height());
    wrapped.wrapWidth.reset();
    wrapped.frame.origin.x = 0.99; // 10 points from the edge: still 40 points to wrap in
    // Here the floor of 40 points takes over, and with the padding the limit is 46.
    EXPECT_LE(bounds(wrapped, W, H).width(), 0.046);
    EXPECT_GT(bounds(wrapped, W, H).width(), 0.03);

    Annotation tall = text;
    tall.text = QStringLiteral("Hello world\n");
    // A line break at the end counts as another line, adding more than 10 points of height.
    EXPECT_GT(bounds(tall, W, H).height(), b.height() + 0.01);

    text.rotation = 180;
    // Half a turn about the centre maps the box onto itself, so the corner still hits. After a
    // quarter turn the box stands upright and the old right end, level with the centre, lies
    // outside it.
    EXPECT_TRUE(hits(text, { 0.101, 0.201 }));
    text.rotation = 90;
    EXPECT_FALSE(hits(text, { b.maxX() - 0.002, b.midY() }));
}

TEST(HitTesting, MagnifierParts)
{
    Annotation lens = markOf(AnnotationKind::magnifier, { 0.6, 0.6, 0.2, 0.2 });
    lens.source = Rect { 0.55, 0.55, 0.1, 0.1 };
    lens.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    // (0.64, 0.64) is 57 points from the spot's centre and 85 from the lens's centre. The spot is
    // tested first, otherwise the larger lens would cover it here.
    EXPECT_EQ(magnifierPart(lens, { 0.64, 0.64 }, W, H), MagnifierPart::source); // in the ring and the lens
    EXPECT_EQ(magnifierPart(lens, { 0.75, 0.75 }, W, H), MagnifierPart::lens);
    EXPECT_EQ(magnifierPart(lens, { 0.79, 0.61 }, W, H), std::nullopt); // a corner outside the round lens
    EXPECT_EQ(magnifierPart(lens, { 0.5, 0.5 }, W, H), std::nullopt);
    const Rect callout = bounds(lens, W, H);
    // A callout's bounds join both parts: the spot from 0.55, widened by 10 points to 0.54, and
    // the lens up to 0.8.
    EXPECT_NEAR(callout.minX(), 0.54, 1e-12);
    EXPECT_NEAR(callout.maxX(), 0.8, 1e-12);

    lens.loupe->shape = LoupeStyle::Shape::rounded;
    EXPECT_EQ(magnifierPart(lens, { 0.79, 0.79 }, W, H), std::nullopt); // the cut corner
    // 20 points in from both edges is past the rounding of the corner, where 10 points was not.
    EXPECT_EQ(magnifierPart(lens, { 0.78, 0.78 }, W, H), MagnifierPart::lens);

    lens.loupe = LoupeStyle(); // glass: in place, no spot part
    // The lens now takes its size from the frame and its centre from the spot, (0.6, 0.6), so it
    // covers 0.5 to 0.7 and the frame's own position no longer counts.
    EXPECT_EQ(magnifierPart(lens, { 0.64, 0.64 }, W, H), MagnifierPart::lens);
    EXPECT_EQ(magnifierPart(lens, { 0.75, 0.75 }, W, H), std::nullopt);
    const Rect onSpot = bounds(lens, W, H);
    expectNear(onSpot.origin, { 0.5, 0.5 });
    expectNear({ onSpot.width(), onSpot.height() }, { 0.2, 0.2 });
    // Other kinds have no lens or spot, even at the middle of their frame.
    EXPECT_EQ(magnifierPart(markOf(AnnotationKind::box, { 0.6, 0.6, 0.2, 0.2 }), { 0.7, 0.7 }, W, H), std::nullopt);
}

TEST(Handles, PerKindOrderAndPlace)
{
    Annotation box = markOf(AnnotationKind::box, { 0.1, 0.1, 0.2, 0.2 });
    std::vector<Handle> list = handles(box, W, H);
    std::vector<HandleKind> expected = eightResize;
    expected.push_back(HandleKind::of(T::rotate));
    EXPECT_EQ(kindsOf(list), expected);
    // Resize handles sit 5 points outside the frame, hence 0.095 and 0.305. The rotate handle is
    // 36 points above it: 10 for the reach of the box's bounds and the same 26 that a text's
    // handle keeps from its bounds.
    const Point at[] = { { 0.095, 0.095 }, { 0.2, 0.095 }, { 0.305, 0.095 }, { 0.095, 0.2 }, { 0.305, 0.2 },
        { 0.095, 0.305 }, { 0.2, 0.305 }, { 0.305, 0.305 }, { 0.2, 0.064 } };
    for (size_t i = 0; i < list.size(); ++i)
        expectNear(list[i].point, at[i]);

    box.weight = StrokeWeight::large;
    // A large stroke moves the handles out from 5 to 6.25 points.
    expectNear(handles(box, W, H)[0].point, { 0.09375, 0.09375 });

    struct Case { AnnotationKind kind; double outset; bool rotates; };
    for (const auto& [kind, outset, rotates] : std::initializer_list<Case> {
             { AnnotationKind::circle, 5, false }, { AnnotationKind::highlight, 1.5, false }, { AnnotationKind::spotlight, 3, false },
             { AnnotationKind::redact, 0, false }, { AnnotationKind::image, 0, true } }) {
        // Handle 7 is the bottom-right one, so the outset is added to 0.3 on both axes. The kinds
        // that rotate have the rotate handle as a ninth.
        const std::vector<Handle> h = handles(markOf(kind, { 0.1, 0.1, 0.2, 0.2 }), W, H);
        ASSERT_EQ(h.size(), rotates ? 9u : 8u) << rawValue(kind);
        expectNear(h[7].point, { 0.3 + outset / W, 0.3 + outset / H });
    }

    const std::vector<Handle> popOut = handles(markOf(AnnotationKind::popOut, { 0.1, 0.1, 0.2, 0.2 }), W, H);
    EXPECT_EQ(kindsOf(popOut), eightResize);
    expectNear(popOut[0].point, { 0.09, 0.09 });

    Annotation text = markOf(AnnotationKind::text, { 0.1, 0.2, 0, 0 });
    text.text = QStringLiteral("Hi");
    const std::vector<Handle> textHandles = handles(text, W, H);
    // A text has no resize handles, as its size follows from its content.
    ASSERT_EQ(kindsOf(textHandles), (std::vector { HandleKind::of(T::rotate) }));
    const Rect tb = bounds(text, W, H);
    expectNear(textHandles[0].point, { tb.midX(), tb.minY() - 0.026 });
}

TEST(Handles, ArrowsStepsPencilsAndAttachedHighlights)
{
    Annotation arrow = markOf(AnnotationKind::arrow, {});
    arrow.points = std::vector<Point> { { 0.1, 0.5 }, { 0.5, 0.5 } };
    arrow.rotation = 40; // arrows never turn their handles
    EXPECT_EQ(handles(arrow, W, H), (std::vector<Handle> { { HandleKind::of(T::tail), { 0.1, 0.5 } }, { HandleKind::of(T::head), { 0.5, 0.5 } } }));
    // These handles are the points themselves, so they need no space; compare the box in the next
    // test, which has none without one.
    EXPECT_EQ(handles(arrow, 0, 0).size(), 2u);
    const Annotation curved = arrow.withArrowCurve(true, W, H);
    const std::vector<Handle> bent = handles(curved, W, H);
    ASSERT_EQ(kindsOf(bent), (std::vector { HandleKind::of(T::tail), HandleKind::of(T::head), HandleKind::of(T::bend) }));
    // Exact equality, not nearness: the bend handle has to be an element of the drawn path itself.
    EXPECT_EQ(bent[2].point, curved.arrowPath()[12]);

    Annotation onePoint = arrow;
    onePoint.points = std::vector<Point> { { 0.1, 0.5 } };
    Annotation attached = markOf(AnnotationKind::highlight, { 0.1, 0.1, 0.2, 0.2 });
    attached.attachedTo = QUuid::createUuid();
    // None of these has a handle. An attached highlight takes its frame from its text in
    // syncAttachedMarks, so a resize would not last.
    for (const Annotation& mark : { onePoint, markOf(AnnotationKind::step, { 0.5, 0.5, 0, 0 }), markOf(AnnotationKind::pencil, { 0.1, 0.1, 0.2, 0.2 }), attached })
        EXPECT_TRUE(handles(mark, W, H).empty()) << rawValue(mark.kind);
    EXPECT_FALSE(hasResizeHandles(attached));
    EXPECT_TRUE(hasResizeHandles(markOf(AnnotationKind::highlight, {})));
}

TEST(Handles, RotatedMarksTurnTheirHandles)
{
    Annotation box = markOf(AnnotationKind::box, { 0.1, 0.1, 0.4, 0.1 });
    box.rotation = 90;
    const std::vector<Handle> list = handles(box, W, H);
    ASSERT_EQ(list.size(), 9u);
    // top-left (0.095, 0.095) turns a quarter clockwise about (0.3, 0.15)
    expectNear(list[0].point, { 0.355, -0.055 });
    // the rotate handle, 36 points above the frame, ends up 36 points to its right
    expectNear(list[8].point, { 0.3 + 0.086, 0.15 });
    // One missing side is enough to leave a box without handles.
    EXPECT_EQ(handles(box, 0, 500), std::vector<Handle>());
}

TEST(Handles, MagnifierLensAndSpot)
{
    Annotation lens = markOf(AnnotationKind::magnifier, { 0.4, 0.4, 0.2, 0.2 });
    lens.loupe = LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout };
    EXPECT_EQ(kindsOf(handles(lens, 100, 100)), (std::vector { HandleKind::of(T::lensSize) }));
    // On a circle the handle is on the lower-right diagonal: 0.5 + 0.1 × 0.7071 = 0.57071. The
    // tolerance here is 1e-9, so a factor with more digits than 0.7071 would give a result about
    // 7e-7 away and fail.
    expectNear(handles(lens, 100, 100)[0].point, { 0.57071, 0.57071 });
    lens.loupe->shape = LoupeStyle::Shape::rounded;
    // On a rounded lens the handle moves out towards the corner at 0.6, stopping on its curve. The
    // expected value is cut to five digits, hence the looser tolerance.
    expectNear(handles(lens, 100, 100)[0].point, { 0.58711, 0.58711 }, 1e-5);

    lens.source = Rect { 0.1, 0.1, 0.1, 0.1 };
    const std::vector<Handle> both = handles(lens, 100, 100);
    ASSERT_EQ(kindsOf(both), (std::vector { HandleKind::of(T::lensSize), HandleKind::of(T::sourceSize) }));
    // The spot follows the circle rule with a radius of 0.05: 0.15 + 0.05 × 0.7071 = 0.185355.
    expectNear(both[1].point, { 0.185355, 0.185355 });
    lens.loupe->placement = LoupeStyle::Placement::inPlace; // the lens sits on the spot; no spot handle
    const std::vector<Handle> inPlace = handles(lens, 100, 100);
    ASSERT_EQ(inPlace.size(), 1u);
    // Centred on the spot at 0.15 with a half-width of 0.1, the lens ends at 0.25, so its handle
    // lies well left of the frame at 0.4.
    EXPECT_GT(inPlace[0].point.x, 0.15);
    EXPECT_LT(inPlace[0].point.x, 0.3);
}

TEST(HitTesting, WithoutASpaceNothingIsMeasured)
{
    Annotation box = markOf(AnnotationKind::box, { 0.1, 0.1, 0.2, 0.2 });
    box.rotation = 30;
    // Without a usable size, points cannot be turned into fractions, so the bare frame comes back
    // with no outset and no turn.
    EXPECT_EQ(bounds(box, 0, 1000), box.frame);
    const Rect unturned = rotatedBounds(box, 0, 1000);
    expectNear(unturned.origin, { 0.1, 0.1 });
    expectNear({ unturned.width(), unturned.height() }, { 0.2, 0.2 });
    // A negative side counts as no space too.
    EXPECT_EQ(unrotatedPoint(box, { 0.2, 0.2 }, 1000, -1), (Point { 0.2, 0.2 }));
    Annotation text = markOf(AnnotationKind::text, { 0.1, 0.1, 0.05, 0.05 });
    // This text has a real frame, unlike the others here, so the result shows that the frame is
    // returned instead of a measurement.
    EXPECT_EQ(bounds(text, 0, 0), text.frame);
}

TEST(HitTesting, RotatedBoundsAndUnrotatedPoints)
{
    Annotation box = markOf(AnnotationKind::box, { 0.1, 0.1, 0.4, 0.1 });
    EXPECT_EQ(rotatedBounds(box, W, H), bounds(box, W, H));
    box.rotation = 90;
    const Rect turned = rotatedBounds(box, W, H);
    // The bounds are the frame plus 10 points a side, 420 × 120, and a quarter turn swaps the two
    // lengths about the same centre.
    EXPECT_NEAR(turned.width(), 0.12, 1e-12);
    EXPECT_NEAR(turned.height(), 0.42, 1e-12);
    EXPECT_NEAR(turned.midX(), 0.3, 1e-12);
    const Point p { 0.33, 0.02 };
    const Point local = unrotatedPoint(box, p, W, H);
    // Turning the local point forward again must give p, which ties unrotatedPoint and rotated to
    // the same centre and direction.
    expectNear(rotated(local, bounds(box, W, H).center(), 90, W, H), p);
    expectNear(unrotatedPoint(markOf(AnnotationKind::circle, { 0.1, 0.1, 0.4, 0.1 }), p, W, H), p);

    // in a wide space a turn is a true rotation on screen: lengths in points are kept
    const Point a = rotated({ 0.6, 0.5 }, { 0.5, 0.5 }, 90, 2000, 500);
    // The point starts 0.1 × 2000 = 200 points to the right and ends 200 points below, which is
    // 0.4 of the 500-point height.
    EXPECT_NEAR((a.y - 0.5) * 500, 200, 1e-9);
    EXPECT_NEAR(a.x, 0.5, 1e-12);
}
