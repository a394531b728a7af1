/*
 * Drives an EditorModel without a window to pin down the ranges and resting points of zoom, pan
 * and the shot's offset on its canvas. A test sets the model through its setters and reads the
 * result back, either once or after several steps where the history matters. The offset tests also
 * follow a drag through to the clipboard: moveShot shifts the shot, endShotDrag publishes it, and
 * the copy status tells whether that happened. That status runs on the fixture's clock, so a test
 * lets it fade before it looks for a new publication.
 */
#include "support/EditorFixture.h"

#include "render/LiveClipboardProvider.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using namespace std::chrono_literals;
using CopyState = EditorModel::CopyState;

FrameStyle plainStyle()
{
    FrameStyle style;
    style.autoBalance = false;
    return style;
}

// A shot of `points` at density 2 on a screen of `screen` points, its style without balancing.
std::unique_ptr<EditorModel> modelOf(EditorFixture& fixture, Size points, Size screen = { 1440, 900 })
{
    // makeCapture divides the pixels by the spec's default density of 2, so 1000 × 600 points need
    // 2000 × 1200 pixels.
    CaptureSpec spec;
    spec.pixels = QSize(int(points.width * 2), int(points.height * 2));
    spec.screenSize = screen;
    // The window covers the left half of the shot, which gives the fit-to-window crop half the
    // width to keep.
    spec.windowFrame = Rect(0, 0, 0.5, 1);
    return fixture.makeModel(spec, plainStyle());
}

// The copy status back to idle, so that the next publication of the clipboard shows.
void letCopyStatusFade(EditorFixture& fixture) { fixture.clock().advance(2s); }

TEST(EditorModelZoom, ZoomIsClampedAndFittingCentresTheView)
{
    struct Case {
        const char* name;
        std::optional<double> zoom;
        std::optional<double> stored;
        bool panKept;
    };
    // The stored zoom is held between 0.25 and 4. Just above the fit, 1.0005 is stored as given
    // but still counts as fitting, so the pan is dropped; 1.002 counts as zoomed in and keeps it.
    for (const Case& c : std::initializer_list<Case> {
             { "above the range", 10, 4, true },
             { "below the range", 0.1, 0.25, false },
             { "fitting", std::nullopt, std::nullopt, false },
             { "at the fit", 1.0005, 1.0005, false },
             { "beyond the fit", 1.002, 1.002, true },
         }) {
        EditorFixture fixture;
        const auto model = modelOf(fixture, { 1000, 600 });
        // Zoomed in and panned first, so that there is a pan for the next zoom to keep or lose.
        model->setZoom(2);
        model->setPan({ 30, -40 });
        model->setZoom(c.zoom);
        EXPECT_EQ(model->zoom(), c.stored) << c.name;
        EXPECT_EQ(model->pan(), c.panKept ? (Size { 30, -40 }) : Size {}) << c.name;
    }
}

TEST(EditorModelZoom, ZoomStepsMultiplyTheEffectiveScale)
{
    EditorFixture fixture;
    const auto model = modelOf(fixture, { 1000, 600 });
    model->setFitScale(0.5);
    // With no zoom stored, a step starts from the fit scale: 0.5 × 1.25 = 0.625.
    model->zoomBy(1.25);
    EXPECT_DOUBLE_EQ(*model->zoom(), 0.625);
    EXPECT_TRUE(model->isZoomedIn());
    model->setPan({ 12, 8 });
    model->zoomBy(1.25);
    EXPECT_EQ(model->pan(), (Size { 12, 8 })) << "zooming further in keeps the pan";
    // The zoom stands at 0.625 × 1.25 = 0.78125 here; two steps of 0.8 lead through 0.625 to 0.5,
    // the fit scale.
    model->zoomBy(0.8);
    model->zoomBy(0.8);
    EXPECT_DOUBLE_EQ(*model->zoom(), 0.5);
    EXPECT_FALSE(model->isZoomedIn());
    EXPECT_EQ(model->pan(), Size {}) << "back at the fit, the view is centred";

    model->setFitScale(1);
    // Clearing the zoom makes the steps start from the new fit scale of 1. Powers of 1.25 are
    // exact in binary, so the list can be compared without a tolerance.
    model->setZoom(std::nullopt);
    std::vector<double> scales;
    for (int i = 0; i < 4; ++i) {
        model->zoomBy(1.25);
        scales.push_back(*model->zoom());
    }
    EXPECT_EQ(scales, (std::vector<double> { 1.25, 1.5625, 1.953125, 2.44140625 }));
    EXPECT_DOUBLE_EQ(model->effectiveScale(), 2.44140625);
}

TEST(EditorModelZoom, EndsAnOpenTextDraft)
{
    EditorFixture fixture;
    const auto model = modelOf(fixture, { 1000, 600 });
    TextDraft draft;
    draft.point = { 0.2, 0.2 };
    draft.text = QStringLiteral("Note");
    model->setTextDraft(draft);
    // Changing the zoom commits the draft as a mark instead of discarding its text.
    model->setZoom(2);
    EXPECT_FALSE(model->textDraft());
    ASSERT_EQ(model->annotations().size(), 1u);
    EXPECT_EQ(model->annotations()[0].text, QStringLiteral("Note"));
}

TEST(EditorModelZoom, PanStaysWithinReachOfTheCroppedShot)
{
    struct Case {
        const char* name;
        std::optional<double> zoom;
        bool halfWidthCrop;
        Size limit;
    };
    // The limits equal half the scaled size plus 100 points: 1000 × 2 / 2 + 100 = 1100 across and
    // 600 × 2 / 2 + 100 = 700 down. The crop leaves 500 points of width, hence 600. A fitting shot
    // cannot be panned at all.
    for (const Case& c : std::initializer_list<Case> {
             { "the whole shot at scale 2", 2, false, { 1100, 700 } },
             { "a crop of half the width", 2, true, { 600, 700 } },
             { "fitting the window", std::nullopt, false, {} },
         }) {
        EditorFixture fixture;
        const auto model = modelOf(fixture, { 1000, 600 });
        model->setFitToWindow(c.halfWidthCrop);
        model->setZoom(c.zoom);
        model->panBy(5000, 5000);
        EXPECT_EQ(model->pan(), c.limit) << c.name;
        model->panBy(-20000, -20000);
        EXPECT_EQ(model->pan(), (Size { -c.limit.width, -c.limit.height })) << c.name;
        if (c.limit.width > 0) {
            // The overshoot of the earlier moves is not remembered: from −1100 a move of 300 gives
            // −800 straight away.
            model->panBy(300, 0);
            EXPECT_EQ(model->pan(), (Size { 300 - c.limit.width, -c.limit.height })) << c.name << ": moves within";
        }
    }
}

TEST(EditorModelShotOffset, SnapsToTheCentreAndToOnePaddingOffIt)
{
    EditorFixture fixture;
    const auto model = modelOf(fixture, { 400, 250 });
    const double padding = model->canvasGeometry().padding;
    // A padding above 20 keeps the 9 in the third case more than 8 away from both the centre and
    // the padding, so it must not snap.
    ASSERT_GT(padding, 20);
    struct Case {
        Size translation;
        Size offset;
    };
    // The axes snap separately, to 0 or to the padding on either side, when within 8 points: −7.9
    // becomes 0, while 9 and −8.5 stay as they are.
    for (const auto& [translation, offset] : std::initializer_list<Case> {
             { { 5, -7.9 }, { 0, 0 } },
             { { padding + 8, padding - 3 }, { padding, padding } },
             { { -padding + 2, 9 }, { -padding, 9 } },
             { { 30, -8.5 }, { 30, -8.5 } },
         }) {
        // The drag is not ended between cases, so each translation is measured from the same
        // centred start.
        model->moveShot(translation, 8);
        EXPECT_EQ(model->shotOffset(), offset) << translation.width << "," << translation.height;
    }
}

TEST(EditorModelShotOffset, KeepsSixtyPointsOrAllOfASmallShotOnTheCanvas)
{
    // A screen 634 points wide gets 33 points of padding: a 700-point canvas.
    struct Case {
        const char* name;
        Size shot;
        double limit;
    };
    // From the centre, the 500-point shot can go 350 + 250 − 60 = 540 points. The 40-point shot is
    // smaller than the 60 to be kept, so it stops while wholly inside, at 350 − 20 = 330.
    for (const Case& c : std::initializer_list<Case> {
             { "a 500-point shot keeps 60 points inside", { 500, 300 }, 540 },
             { "a 40-point shot reaches the edge", { 40, 40 }, 330 },
         }) {
        EditorFixture fixture;
        const auto model = modelOf(fixture, c.shot, { 634, 400 });
        const CanvasLayout g = model->canvasGeometry();
        ASSERT_EQ(g.canvas.width, 700) << c.name;
        model->moveShot({ 5000, 0 }, 8);
        EXPECT_EQ(model->shotOffset().width, c.limit) << c.name;
        // Still the same drag: −5000 counts from its start at the centre, not from the limit just
        // reached.
        model->moveShot({ -5000, 0 }, 8);
        EXPECT_EQ(model->shotOffset().width, -c.limit) << c.name;
        if (c.shot.width == 40) {
            // The layout was read before the move, so the shot's centred right edge at 370 plus
            // 330 gives the canvas width of 700.
            EXPECT_EQ(g.shot.maxX() + c.limit, g.canvas.width) << "its far edge touches the canvas's";
        }
    }
}

TEST(EditorModelShotOffset, ADragSelectsTheShotRedrawsOnlyTheCanvasAndPublishesAtItsEnd)
{
    EditorFixture fixture;
    const auto model = modelOf(fixture, { 400, 250 });
    const Annotation mark = box(Rect(0.2, 0.2, 0.2, 0.2));
    model->commitAnnotations({ mark });
    model->setSelectedID(mark.id);
    // The status must be idle before the drag, or the check below could not tell whether moving
    // the shot publishes.
    letCopyStatusFade(fixture);
    QSignalSpy changes(model.get(), &EditorModel::changed);

    model->moveShot({ 30, 0 }, 8);
    EXPECT_EQ(model->selectedID(), std::nullopt);
    EXPECT_TRUE(model->shotSelected());
    EXPECT_EQ(model->shotDragStart(), Size {});
    // Counted after the first step, since that one also swaps the selected mark for the shot. The
    // steps that follow only tick the live state, once each, and emit no change.
    const int changesAtStart = int(changes.count());
    const int ticks = model->live().tick();
    model->moveShot({ 40, 0 }, 8);
    model->moveShot({ 50, 10 }, 8);
    EXPECT_EQ(model->shotOffset(), (Size { 50, 10 })) << "each step measures from the start";
    EXPECT_EQ(changes.count(), changesAtStart);
    EXPECT_EQ(model->live().tick(), ticks + 2);
    EXPECT_EQ(model->copyState(), CopyState::idle);

    model->endShotDrag();
    EXPECT_EQ(model->shotDragStart(), std::nullopt);
    EXPECT_GT(changes.count(), changesAtStart);
    EXPECT_EQ(model->copyState(), CopyState::copied);
    EXPECT_EQ(model->liveProvider().recipe().offset, (Size { 50, 10 }));
    // The one undo step is the mark committed during setup.
    EXPECT_TRUE(model->undoStack().size() == 1) << "the offset is not undoable";

    model->moveShot({ -10, 0 }, 8);
    EXPECT_EQ(model->shotOffset(), (Size { 40, 10 })) << "a new drag starts from where the last one ended";
}

TEST(EditorModelShotOffset, WithoutABackgroundTheShotStaysPut)
{
    EditorFixture fixture;
    FrameStyle style = plainStyle();
    style.backgroundOn = false;
    const auto model = fixture.makeModel(CaptureSpec {}, style);
    // The move is refused as a whole: no offset, no selection and no drag left open that would
    // need ending.
    model->moveShot({ 30, 30 }, 8);
    EXPECT_EQ(model->shotOffset(), Size {});
    EXPECT_FALSE(model->shotSelected());
    EXPECT_EQ(model->shotDragStart(), std::nullopt);
}

TEST(EditorModelShotOffset, RecentringPublishesOnlyWhenTheShotWasOffCentre)
{
    EditorFixture fixture;
    const auto model = modelOf(fixture, { 400, 250 });
    letCopyStatusFade(fixture);
    model->recenterShot();
    EXPECT_EQ(model->copyState(), CopyState::idle);

    model->moveShot({ 30, 20 }, 8);
    model->endShotDrag();
    // Ending the drag has published already, so its status must fade before the one from
    // recentring can be seen.
    letCopyStatusFade(fixture);
    model->recenterShot();
    EXPECT_EQ(model->shotOffset(), Size {});
    EXPECT_EQ(model->copyState(), CopyState::copied);
    EXPECT_EQ(model->liveProvider().recipe().offset, Size {});
}

}

}
