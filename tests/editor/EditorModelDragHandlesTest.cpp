/*
 * Checks what happens to a mark when one of its handles is dragged, and how setRotation() stores
 * and records a turn. The drag tests pass through afterHandleDrag(), which commits and selects one
 * mark, presses its handle, moves once, releases and returns the result. Expected values are
 * mostly in points and unitRect(), unitPoint() and pointRect() convert between these and the
 * fractions the model stores. Each case gets a new fixture and model, so no selection or undo
 * history carries over. The last test instead keeps one model and moves the fixture's clock by
 * hand, because the time between changes decides how they are grouped for undo.
 */
#include "support/DragSupport.h"

#include <cmath>
#include <numbers>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;
using HK = AnnotationHitTester::HandleKind;
using HT = HK::Type;

Annotation markOf(K kind, Rect frame, std::optional<double> rotation = std::nullopt)
{
    Annotation mark = Annotation::make(kind, frame, AnnotationColor::red);
    mark.rotation = rotation;
    return mark;
}

// The mark after its handle was pressed, dragged by `move` points and released.
Annotation afterHandleDrag(EditorModel& model, const Annotation& mark, HK handle, Size move,
    Qt::KeyboardModifiers modifiers = {})
{
    // handlePoint() is given the model but no mark, so the mark must be committed and selected
    // before its handle can be found.
    model.commitAnnotations({ mark });
    model.setSelectedID(mark.id);
    EXPECT_TRUE(model.beginDrag(MarkSpace::shot, handlePoint(model, handle)));
    // Handles can lie close together; this makes sure that the press took the intended one before
    // its drag is judged.
    EXPECT_EQ(model.dragHandle(), handle);
    model.continueDrag(unitMove(move.width, move.height), modifiers);
    model.endDrag();
    return *model.selectedAnnotation();
}

// In resize(x, y), -1 stands for the left or top edge, 1 for the right or bottom, and 0 leaves
// that axis undragged. The edge opposite the handle stays where it is unless Alt holds the centre
// instead. A side stops at 8 points rather than turning over: a left edge dragged 400 to the
// right, past the right edge at 400, ends at 392.
TEST(EditorModelDragHandles, FrameHandlesResizeByTheirRules)
{
    struct Case {
        const char* name;
        Annotation mark;
        HK handle;
        Size move;
        Qt::KeyboardModifiers modifiers;
        Rect frame; // points
    };
    const Rect wide = unitRect(300, 200, 200, 100);
    // With Shift on a corner, 50 points across make the width 250, and 2 : 1 then asks for a
    // height of 125. For the pop-out, 22 points make the shown width 242, centred on 290 + 121 =
    // 411; divided by 1.1 that is a stored width of 220, starting at 411 - 110 = 301.
    const std::vector<Case> cases {
        { "the right edge dragged past the left stops at 8 points", box(unitRect(300, 200, 100, 50)), HK::resize(1, 0),
            { -150, 0 }, {}, { 300, 200, 8, 50 } },
        { "the left edge dragged past the right stops at 8 points", box(unitRect(300, 200, 100, 50)), HK::resize(-1, 0),
            { 400, 0 }, {}, { 392, 200, 8, 50 } },
        { "a plain corner drag frees the ratio", box(wide), HK::resize(1, 1), { 50, 0 }, {}, { 300, 200, 250, 100 } },
        { "Shift keeps 2 : 1 on a corner, the larger size winning", box(wide), HK::resize(1, 1), { 50, 0 },
            Qt::ShiftModifier, { 300, 200, 250, 125 } },
        { "Shift on the top edge keeps the ratio about the middle", box(wide), HK::resize(0, -1), { 0, -20 },
            Qt::ShiftModifier, { 280, 180, 240, 120 } },
        { "a picture keeps its ratio without Shift", markOf(K::image, wide), HK::resize(1, 1), { 50, 0 }, {},
            { 300, 200, 250, 125 } },
        { "and Shift frees it", markOf(K::image, wide), HK::resize(1, 1), { 50, 0 }, Qt::ShiftModifier,
            { 300, 200, 250, 100 } },
        { "Alt resizes about the centre", box(wide), HK::resize(1, 1), { 20, 10 }, Qt::AltModifier,
            { 280, 190, 240, 120 } },
        { "Alt with the edge dragged across the centre keeps the smallest frame", box(wide), HK::resize(1, 0),
            { -300, 0 }, Qt::AltModifier, { 396, 200, 8, 100 } },
        { "Alt and Shift: about the centre in proportion", box(wide), HK::resize(-1, 1), { -20, 0 },
            Qt::AltModifier | Qt::ShiftModifier, { 280, 190, 240, 120 } },
        // Shown 1.1 times enlarged: 220 × 110 about (400, 250); its left edge as shown stays at 290.
        { "a pop-out is measured as shown", markOf(K::popOut, wide), HK::resize(1, 0), { 22, 0 }, {},
            { 301, 200, 220, 100 } },
        // Turned a quarter clockwise, the right-hand handle shows below the centre: dragged 30 points
        // down, the box grows 30 points along its own axis and its centre moves 15 down.
        { "a turned box grows along its own axis", markOf(K::box, unitRect(300, 200, 100, 50), 90), HK::resize(1, 0),
            { 0, 30 }, {}, { 285, 215, 130, 50 } },
    };
    for (const Case& c : cases) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation after = afterHandleDrag(*model, c.mark, c.handle, c.move, c.modifiers);
        expectRectNear(pointRect(after.frame), c.frame, c.name);
    }
}

// Growing a turned box moves its centre, and the frame is turned about that centre, so the frame's
// origin has to shift as well for the far edge to stay put.
TEST(EditorModelDragHandles, ATurnedBoxKeepsItsOppositeEdgeInPlaceOnScreen)
{
    for (const double turn : { 90.0, 30.0, -135.0 }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation before = markOf(K::box, unitRect(300, 200, 100, 50), turn);
        // The middle of the left edge, on screen, in points.
        auto leftEdge = [](const Annotation& mark) {
            // The turn is worked out in points because fractions differ by axis: on this shot 40
            // points are 0.04 of the width, but 60 points are 0.12 of the height. Turning
            // fractions would skew the box.
            const Rect f = pointRect(mark.frame);
            return AnnotationHitTester::rotated({ f.minX(), f.midY() }, f.center(), mark.effectiveRotation(), 1, 1);
        };
        // 40 points outwards along the box's own axis, and 20 across it.
        const double radians = turn * std::numbers::pi / 180;
        // Turns the move from the box's axes to the screen's: at 90 degrees it becomes (-20, 40).
        // Only the 40 along the box counts, so the width goes from 100 to 140 and the height stays
        // 50.
        const Size move { 40 * std::cos(radians) - 20 * std::sin(radians), 40 * std::sin(radians) + 20 * std::cos(radians) };
        const Annotation after = afterHandleDrag(*model, before, HK::resize(1, 0), move);
        EXPECT_NEAR(leftEdge(after).x, leftEdge(before).x, 1e-6) << turn;
        EXPECT_NEAR(leftEdge(after).y, leftEdge(before).y, 1e-6) << turn;
        EXPECT_NEAR(pointRect(after.frame).height(), 50, 1e-6) << turn;
        EXPECT_NEAR(pointRect(after.frame).width(), 140, 1e-6) << turn;
    }
}

TEST(EditorModelDragHandles, TheRotateHandleTurnsAndShiftSnapsTo15Degrees)
{
    // A 100 × 50 box's rotate handle stands 26 points above its hit bounds (10 points outside the
    // frame): 61 points above the centre.
    auto towards = [](double degrees) { return Size { 61 * std::tan(degrees * std::numbers::pi / 180), 0 }; };
    struct Case {
        const char* name;
        double aim;
        Qt::KeyboardModifiers modifiers;
        double rotation;
    };
    // The pointer moves sideways at a fixed 61 points above the centre, so an aim of 40 degrees
    // needs 61 · tan 40°, about 51 points. With Shift, 37 is 2.47 steps of 15 and goes to 30,
    // while 40 is 2.67 steps and goes to 45.
    for (const Case& c : std::initializer_list<Case> {
             { "free", 40, {}, 40 },
             { "Shift rounds to a multiple of 15", 40, Qt::ShiftModifier, 45 },
             { "Shift rounds to the nearest step", 37, Qt::ShiftModifier, 30 },
             { "Shift anticlockwise", -53, Qt::ShiftModifier, -60 },
             { "below half a degree is upright, stored as 0", 0.3, {}, 0 },
             { "anticlockwise", -70, {}, -70 },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation after
            = afterHandleDrag(*model, box(unitRect(300, 200, 100, 50)), HK::of(HT::rotate), towards(c.aim), c.modifiers);
        // A drag that ends upright leaves a stored 0, unlike setRotation(), which clears the
        // value.
        ASSERT_TRUE(after.rotation.has_value()) << c.name;
        EXPECT_NEAR(*after.rotation, c.rotation, 1e-9) << c.name;
        EXPECT_EQ(after.frame, box(unitRect(300, 200, 100, 50)).frame) << c.name;
    }
}

TEST(EditorModelDragHandles, MagnifierSidesStayWithinTheirLimits)
{
    struct Case {
        const char* name;
        HT handle;
        Size move;
        bool source;
        double side;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a lens dragged small stays 60", HT::lensSize, { -50, -50 }, false, 60 },
             { "a lens dragged large stays 400", HT::lensSize, { 400, 400 }, false, 400 },
             { "a lens between the limits", HT::lensSize, { 35.355, 35.355 }, false, 250 },
             { "a source dragged small stays 16", HT::sourceSize, { -15, -15 }, true, 16 },
             { "a source dragged large stays 200", HT::sourceSize, { 300, 300 }, true, 200 },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation before = calloutMagnifier();
        const Annotation after = afterHandleDrag(*model, before, HK::of(c.handle), c.move);
        const Rect changed = pointRect(c.source ? *after.source : after.frame);
        EXPECT_NEAR(changed.width(), c.side, 0.05) << c.name;
        EXPECT_NEAR(changed.height(), c.side, 0.05) << c.name;
        const Rect kept = pointRect(c.source ? *before.source : before.frame);
        if (c.source) {
            EXPECT_NEAR(changed.midX(), kept.midX(), 1e-6) << c.name << ": about its centre";
            // The new lens place is worked out from the frame before the drag, so the result must
            // equal separateLens() exactly.
            EXPECT_EQ(after.frame, EditorModel::separateLens(before.frame, after.source, dragShotPoints))
                << c.name << ": the lens moved clear of the new source";
        } else {
            // Here the source stays as it was, so resizing the lens changes its zoom.
            EXPECT_EQ(after.source, before.source) << c.name;
        }
    }
}

// An in-place lens shares its centre with its source, and both grow together: 120 over 60 is a
// zoom of 2, and it must still be 2 after the drag.
TEST(EditorModelDragHandles, AnInPlaceLensKeepsItsZoomAndARoundedOneItsHandle)
{
    for (const LoupeStyle::Shape shape : { LoupeStyle::Shape::circle, LoupeStyle::Shape::rounded }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        Annotation lens = markOf(K::magnifier, unitRect(400, 200, 120, 120));
        lens.loupe = LoupeStyle {};
        lens.loupe->shape = shape;
        lens.source = unitRect(430, 230, 60, 60);
        // The handle sits on the lens's outline at 45°, a rounded lens's k times farther out: dragged
        // 20 · k points further on each axis, either lens grows alike.
        const double k = shape == LoupeStyle::Shape::rounded ? AnnotationHitTester::roundedLensDiagonal : 1;
        const Annotation after = afterHandleDrag(*model, lens, HK::of(HT::lensSize), { 20 * k, 20 * k });
        EXPECT_NEAR(after.magnification(), 2, 1e-9);
        // On a circle of radius 60 the handle starts 60 · 0.7071 = 42.43 from the centre on each
        // axis. With 20 more, the new radius is hypot(62.43, 62.43), about 88.3, and the width
        // about 176.6.
        EXPECT_NEAR(pointRect(after.frame).width(), 2 * std::hypot(60 * 0.7071 + 20, 60 * 0.7071 + 20), 1e-6);
        EXPECT_NEAR(pointRect(after.frame).midX(), 460, 1e-6) << "centred on the source";
        EXPECT_NEAR(pointRect(*after.source).midX(), 460, 1e-6);
    }
}

TEST(EditorModelDragHandles, ArrowEndsAndBendFollowThePointer)
{
    Annotation arrow = markOf(K::arrow, {});
    arrow.points = std::vector<Point> { unitPoint(100, 100), unitPoint(300, 100), unitPoint(200, 0) };
    // The frame encloses the drawn path, not the three points, since the control point can lie off
    // the curve. It has to be worked out again whenever a point moves.
    arrow.frame = pointsBoundingRect(arrow.arrowPath());
    struct Case {
        const char* name;
        HT handle;
    };
    for (const auto& [name, handle] : std::initializer_list<Case> {
             { "tail", HT::tail }, { "head", HT::head }, { "bend", HT::bend } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation after = afterHandleDrag(*model, arrow, HK::of(handle), { 40, 60 });
        const std::vector<Point>& p = *after.points;
        // Points 0 and 1 are the tail and the head. The bend is followed on the drawn path, at
        // index 12, because the pointer holds the curve there and not the control point.
        const Point moved = handle == HT::bend ? after.arrowPath()[12] : p[handle == HT::tail ? 0 : 1];
        const Point was = handle == HT::bend ? arrow.arrowPath()[12] : (*arrow.points)[handle == HT::tail ? 0 : 1];
        EXPECT_NEAR(moved.x, was.x + 0.04, 1e-9) << name;
        EXPECT_NEAR(moved.y, was.y + 0.12, 1e-9) << name;
        EXPECT_EQ(after.frame, pointsBoundingRect(after.arrowPath())) << name;
        if (handle != HT::bend) {
            EXPECT_EQ(p[2], (*arrow.points)[2]) << name << ": the control point stays";
        }
    }
}

// Angles are brought into the range above -180 up to 180, so 190 becomes -170 and -180 becomes
// 180. The test for upright applies to the wrapped angle: 360.2 comes to 0.2, which is under half
// a degree and is stored as none.
TEST(EditorModelRotation, SetRotationNormalisesAndStoresUprightAsNone)
{
    struct Case {
        double degrees;
        std::optional<double> stored;
    };
    for (const auto& [degrees, stored] : std::initializer_list<Case> {
             { 0.3, std::nullopt }, { -0.49, std::nullopt }, { 190, -170 }, { -190, 170 }, { 180, 180 }, { -180, 180 },
             { 540, 180 }, { 360.2, std::nullopt }, { 725, 5 }, { 45, 45 } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        Annotation mark = box(unitRect(300, 200, 100, 50));
        // Starting from 20 makes each case a real change, and those that expect none show that an
        // existing turn is cleared.
        mark.rotation = 20;
        model->commitAnnotations({ mark });
        model->setSelectedID(mark.id);
        model->setRotation(degrees);
        EXPECT_EQ(model->selectedAnnotation()->rotation, stored) << degrees;
    }
}

TEST(EditorModelRotation, OnlyTurnableMarksTurnAndQuickChangesAreOneStep)
{
    using namespace std::chrono_literals;
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation frame = box(unitRect(300, 200, 100, 50));
    const Annotation ring = markOf(K::circle, unitRect(100, 100, 50, 50));
    model->commitAnnotations({ frame, ring });
    model->setSelectedID(ring.id);
    model->setRotation(30);
    // The whole mark is compared, so a refused turn may not alter anything else in it, and the
    // undo count stays at the one step of the commit.
    EXPECT_EQ(model->annotations()[1], ring) << "a circle does not turn";
    EXPECT_EQ(model->undoStack().size(), 1u);

    model->setSelectedID(frame.id);
    model->setRotation(0);
    EXPECT_EQ(model->undoStack().size(), 1u) << "already upright: nothing recorded";
    for (const double degrees : { 10.0, 20.0, 30.0 }) {
        model->setRotation(degrees);
        fixture.clock().advance(500ms);
    }
    EXPECT_EQ(model->undoStack().size(), 2u);
    fixture.clock().advance(500ms);
    // The changes to 10, 20 and 30 came 500 ms apart and share one step. The loop's last advance
    // and the one above add up to 1000 ms of quiet, so 40 starts a step of its own.
    model->setRotation(40);
    EXPECT_EQ(model->undoStack().size(), 3u);
    model->undo();
    EXPECT_EQ(model->selectedAnnotation()->rotation, 30);
    // This takes back all three joined changes at once, to the state before 10, when the mark had
    // no stored rotation.
    model->undo();
    EXPECT_EQ(model->selectedAnnotation()->rotation, std::nullopt);
}

}

}
