/*
 * Checks how EditorModel turns unfinished drawings into marks, and how it sizes and places
 * magnifier lenses and text. The draft tests choose a tool, finish a rectangle or a list of points
 * and read the result from annotations(); the two tests of lens placement call static functions
 * and need no model. Rectangles and points are fractions of the shot, so the checks multiply by
 * 1000 across and 800 down to compare sizes in points.
 */
#include "support/EditorFixture.h"

#include "model/CaptureRects.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using K = AnnotationKind;

// A 1000 × 800 point shot.
CaptureSpec shot1000x800()
{
    CaptureSpec spec;
    spec.pixels = { 2000, 1600 };
    return spec;
}

// The mark keeps only what lies between 0 and 1: 0.9 to 1.2 becomes 0.9 to 1, a width of 0.1. A
// negative size is turned round, so 0.5 with -0.2 spans 0.3 to 0.5. A width of exactly 0.003 is
// still too small.
TEST(EditorModelDrafts, RectanglesAreClippedAndTinyOnesDropped)
{
    struct Case {
        const char* name;
        Rect draft;
        std::optional<Rect> frame;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "past the far corner", Rect::fromPoints({ 0.9, 0.9 }, { 1.2, 1.3 }), Rect(0.9, 0.9, 0.1, 0.1) },
             { "drawn backwards", Rect(0.5, 0.5, -0.2, -0.1), Rect(0.3, 0.4, 0.2, 0.1) },
             { "0.003 wide", Rect(0.2, 0.2, 0.003, 0.2), std::nullopt },
             { "0.0031 wide", Rect(0.2, 0.2, 0.0031, 0.2), Rect(0.2, 0.2, 0.0031, 0.2) },
             { "outside the shot", Rect(1.1, 0.2, 0.2, 0.2), std::nullopt },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(shot1000x800());
        model->setTool(K::box);
        model->setDraftRect(c.draft);
        // Read after the draft is set, so that the rise checked below comes from finishing it,
        // which is required even when no mark results.
        const int tick = model->live().tick();
        model->finishRectDraft();
        EXPECT_EQ(model->draftRect(), std::nullopt);
        EXPECT_GT(model->live().tick(), tick);
        EXPECT_EQ(model->annotations().size(), c.frame ? 1u : 0u) << c.name;
        if (c.frame && !model->annotations().empty()) {
            EXPECT_TRUE(rectsNearlyEqual(model->annotations()[0].frame, *c.frame, 1e-12)) << c.name;
        }
    }
}

// The longer side of the draft sets the lens, held between 60 and 400 points: 120 × 90 gives 120,
// and 30 × 20 is raised to 60. The lens keeps the horizontal centre of the draft.
TEST(EditorModelDrafts, GlassLensesAreSquaresOf60To400Points)
{
    struct Case {
        Size points;
        double side;
    };
    for (const Case& c : std::initializer_list<Case> { { { 30, 20 }, 60 }, { { 500, 100 }, 400 }, { { 120, 90 }, 120 } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(shot1000x800());
        model->setTool(K::magnifier);
        model->setLoupeDefaults(LoupeStyle {});
        model->setDraftRect(Rect(0.3, 0.3, c.points.width / 1000, c.points.height / 800));
        model->finishRectDraft();
        ASSERT_EQ(model->annotations().size(), 1u);
        const Rect lens = model->annotations()[0].frame;
        EXPECT_NEAR(lens.width() * 1000, c.side, 1e-9);
        EXPECT_NEAR(lens.height() * 800, c.side, 1e-9);
        EXPECT_NEAR(lens.midX(), 0.3 + c.points.width / 2000, 1e-12);
    }
}

TEST(EditorModelDrafts, StrokesAreClampedAndShortOnesDropped)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(shot1000x800());
    model->setTool(K::pencil);
    model->finishPointsDraft({ { 0.1, 0.1 }, { 0.103, 0.102 }, { 0.105, 0.1025 } }); // 5 × 3 points
    EXPECT_TRUE(model->annotations().empty());
    // Each coordinate is clamped by itself, so 1.05 and 1.1 become 1 and -0.2 becomes 0, while
    // those in range must stay exactly equal.
    model->finishPointsDraft({ { 0.9, 0.5 }, { 1.05, 0.6 }, { 1.1, -0.2 } });
    ASSERT_EQ(model->annotations().size(), 1u);
    EXPECT_EQ(model->annotations()[0].points, (std::vector<Point> { { 0.9, 0.5 }, { 1, 0.6 }, { 1, 0 } }));
    EXPECT_TRUE(rectsNearlyEqual(model->annotations()[0].frame, Rect(0.9, 0, 0.1, 0.6), 1e-12));
    EXPECT_EQ(model->selectedID(), model->annotations()[0].id);
    EXPECT_TRUE(model->draftPoints().empty());

    model->setTool(K::arrow);
    const std::vector<Point> path { { 0.2, 0.2 }, { 0.3, 0.25 }, { 0.4, 0.3 } };
    model->finishPointsDraft(path);
    EXPECT_EQ(model->annotations().back().points, (std::vector<Point> { { 0.2, 0.2 }, { 0.4, 0.3 } }));
    // A straight arrow keeps just its two ends; with curved arrows on, the same path keeps three
    // points.
    model->setCurvedArrows(true);
    model->finishPointsDraft(path);
    ASSERT_TRUE(model->annotations().back().points);
    EXPECT_EQ(model->annotations().back().points->size(), 3u);
}

// A 150-point lens goes up and to the right of its source, 120 points from centre to centre. Near
// the top right corner it goes down and to the left instead, staying 4 points inside the edges. A
// space without width gives the source back.
TEST(EditorModelDrafts, DefaultLensesSitBesideTheirSourceInsideTheSpace)
{
    const Size space { 1000, 800 };
    const Rect source(0.49, 0.4875, 0.02, 0.025); // 20 points around (500, 400)
    const Rect lens = EditorModel::defaultLensRect(source, space);
    EXPECT_NEAR(lens.width() * 1000, 150, 1e-9);
    const double dx = lens.midX() * 1000 - 500, dy = lens.midY() * 800 - 400;
    EXPECT_NEAR(std::hypot(dx, dy), 120, 0.05); // the direction is rounded to three digits
    EXPECT_GT(dx, 0);
    EXPECT_LT(dy, 0);

    const Rect corner = EditorModel::defaultLensRect(Rect(0.97, 0.01, 0.02, 0.025), space);
    EXPECT_LT(corner.midX(), 0.98);
    EXPECT_GT(corner.midY(), 0.0225);
    EXPECT_GE(corner.minX() * 1000, 4 - 1e-9);
    EXPECT_LE(corner.maxX() * 1000, 996 + 1e-9);
    EXPECT_GE(corner.minY() * 800, 4 - 1e-9);
    EXPECT_EQ(EditorModel::defaultLensRect(source, { 0, 800 }), source);
}

// The centres must be half of both sides plus 12 points apart: (100 + 150) / 2 + 12 = 137. A lens
// lying exactly on its source has no direction of its own, so it is moved 0.766 of that to the
// right and 0.643 of it up.
TEST(EditorModelDrafts, SeparatedLensesKeepTheirClearance)
{
    const Size space { 1000, 800 };
    const Rect source(0.45, 0.45, 0.1, 0.125); // 100 points
    const Rect centred(0.425, 0.41875, 0.15, 0.1875);
    const Rect moved = EditorModel::separateLens(centred, source, space);
    const double distance = (0.1 + 0.15) * 1000 * 0.5 + 12;
    EXPECT_NEAR((moved.midX() - 0.5) * 1000, 0.766 * distance, 1e-9);
    EXPECT_NEAR((moved.midY() - 0.5125) * 800, -0.643 * distance, 1e-9);
    // Separating twice must change nothing, or a lens would creep away with each call.
    EXPECT_EQ(EditorModel::separateLens(moved, source, space), moved);
    EXPECT_EQ(EditorModel::separateLens(centred, std::nullopt, space), centred);
}

// The lens stays at 150 points and the source becomes 150 / factor, held between 16 and 200: 2
// gives 75, 20 would give 7.5 and stops at 16, 0.5 would give 300 and stops at 200.
TEST(EditorModelDrafts, MagnificationSetsTheSourceSideWithinItsLimits)
{
    struct Case {
        double factor;
        double sourceSide;
    };
    for (const Case& c : std::initializer_list<Case> { { 2, 75 }, { 20, 16 }, { 0.5, 200 } }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(shot1000x800());
        model->setLoupeDefaults(LoupeStyle { LoupeStyle::Look::classic, LoupeStyle::Shape::circle, LoupeStyle::Placement::callout });
        model->setTool(K::magnifier);
        model->addSourceMagnifier(Rect(0.3, 0.3, 0.05, 0.0625)); // a 150-point lens
        ASSERT_NEAR(model->annotations()[0].frame.width() * 1000, 150, 1e-9);
        model->setMagnification(c.factor);
        const Annotation& lens = model->annotations()[0];
        EXPECT_NEAR(lens.source->width() * 1000, c.sourceSide, 1e-9) << c.factor;
        EXPECT_NEAR(lens.source->midX(), 0.325, 1e-12);
        const double gap = std::hypot((lens.frame.midX() - lens.source->midX()) * 1000, (lens.frame.midY() - lens.source->midY()) * 800);
        EXPECT_GE(gap + 1e-9, (lens.source->width() + lens.frame.width()) * 500 + 12) << c.factor;
        EXPECT_EQ(model->undoStack().size(), 2u);
        // The zoom is read back from the lens because the limits can make it differ from the
        // factor asked for.
        model->setMagnification(lens.magnification()); // the same: nothing recorded
        EXPECT_EQ(model->undoStack().size(), 2u);
    }
}

// The width runs from the given position to the right edge, less 10 points: at 0.5 that is 300 -
// 10 = 290. At 0.95 only 20 would remain, so the minimum of 40 applies.
TEST(EditorModelDrafts, TextWidthLeavesTheMarginAndNeverFallsBelow40)
{
    EditorFixture fixture;
    CaptureSpec spec;
    spec.pixels = { 1200, 800 }; // 600 points wide
    const auto model = fixture.makeModel(spec);
    EXPECT_EQ(model->maxTextWidth(MarkSpace::shot, 0.95), 40);
    EXPECT_EQ(model->maxTextWidth(MarkSpace::shot, 0.5), 290);
    EXPECT_EQ(model->maxTextWidth(std::nullopt, 0), 590);
    const double canvas = model->canvasGeometry().canvas.width;
    EXPECT_NEAR(model->maxTextWidth(MarkSpace::canvas, 0.25), canvas * 0.75 - 10, 1e-9);
}

}

}
