/*
 * Drives drags of marks through beginDrag, continueDrag and endDrag, checking what the model shows
 * in between and what it records at the end. The press chooses the mark and prepares a preview;
 * depending on the mark, the steps then move a sprite at once or leave a redraw to the event loop.
 * The release clears the drag state and adds at most one undo entry. A step gives the whole way
 * from the press, not the distance since the last step. Positions on the shot are written in
 * points and converted by unitPoint, unitRect and unitMove.
 */
#include "support/DragSupport.h"

#include "render/AnnotationRenderer.h"
#include "render/LiveClipboardProvider.h"

#include <QCoreApplication>
#include <cstring>
#include <QSignalSpy>

namespace pixoranda::test {

namespace {

using namespace std::chrono_literals;
using K = AnnotationKind;
using CopyState = EditorModel::CopyState;

Annotation textAt(Point origin, const QString& words)
{
    Annotation text = Annotation::make(K::text, Rect(origin, Size {}), AnnotationColor::red);
    text.text = words;
    return text;
}

Annotation markOf(K kind, Rect frame) { return Annotation::make(kind, frame, AnnotationColor::red); }

// Returns a pointer into the model's own list, or null when no mark has the id. The list changes
// during a drag, so the tests look a mark up again after each step instead of keeping the pointer.
const Annotation* findMark(const EditorModel& model, const QUuid& id)
{
    for (const Annotation& mark : model.annotations())
        if (mark.id == id)
            return &mark;
    return nullptr;
}

TEST(EditorModelMoveMarks, APressPicksTheMarkToDrag)
{
    // The box spans 200 to 500 across and 100 to 300 down, so the badge at 350, 200 sits on its
    // centre.
    const Annotation frame = box(unitRect(200, 100, 300, 200));
    const Annotation badge = step(unitPoint(350, 200)); // above the box's empty inside
    const Point inside = unitPoint(350, 200);
    struct Case {
        const char* name;
        std::optional<QUuid> selectedBefore;
        Point press;
        bool started;
        std::optional<QUuid> dragged;
    };
    // The press at 201, 150 lies one point inside the box's left edge at 200, near enough to count
    // as its outline. The one at 800, 450 is clear of both marks.
    for (const Case& c : std::initializer_list<Case> {
             { "a selected box is taken by its inside, whatever lies above", frame.id, inside, true, frame.id },
             { "unselected, the mark on top is taken", std::nullopt, inside, true, badge.id },
             { "a box's outline takes it", std::nullopt, unitPoint(201, 150), true, frame.id },
             { "empty space drops the selection", frame.id, unitPoint(800, 450), false, std::nullopt },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        model->commitAnnotations({ frame, badge });
        model->setSelectedID(c.selectedBefore);
        EXPECT_EQ(model->beginDrag(MarkSpace::shot, c.press), c.started) << c.name;
        EXPECT_EQ(model->selectedID(), c.dragged) << c.name;
        // A value in moveStart is the sign that a move is under way, so the press on empty space
        // must leave it unset.
        EXPECT_EQ(model->moveStart().has_value(), c.started) << c.name;
        EXPECT_EQ(model->dragHandle(), std::nullopt) << c.name;
        model->endDrag();
    }
}

TEST(EditorModelMoveMarks, AHighlightDragsItsTextAndFollowsEveryStep)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation text = textAt(unitPoint(300, 200), QStringLiteral("Read me"));
    // Not yet fitted to its text, so part of it lies where only the highlight is.
    Annotation marker = markOf(K::highlight, unitRect(250, 180, 300, 80));
    marker.attachedTo = text.id;
    model->setAnnotations({ marker, text });
    // 260, 185 lies in the highlight, which starts at 250, 180, but left of and above the text's
    // origin at 300, 200. The highlight is hit, and the drag passes to the text it is attached to.
    ASSERT_TRUE(model->beginDrag(MarkSpace::shot, unitPoint(260, 185)));
    EXPECT_EQ(model->selectedID(), text.id);
    // Both moves are checked against the original frames. After the second one the text is at 260,
    // 230; adding it to the first would give 270, 235.
    for (const Size move : { unitMove(10, 5), unitMove(-40, 30) }) {
        model->continueDrag(move);
        EXPECT_EQ(findMark(*model, text.id)->frame, text.frame.offsetBy(move.width, move.height));
        EXPECT_EQ(findMark(*model, marker.id)->frame, marker.frame.offsetBy(move.width, move.height));
    }
    model->endDrag();
}

TEST(EditorModelMoveMarks, TurningAHighlightedTextResyncsItsHighlightAtEveryStep)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation text = textAt(unitPoint(300, 200), QStringLiteral("Turn me round"));
    model->commitAnnotations({ text });
    // Adds the highlight as a second mark and as an undo entry of its own.
    model->toggleTextHighlight(text.id);
    ASSERT_EQ(model->annotations().size(), 2u);
    const QUuid markerID = model->highlightMark(text.id)->id;
    ASSERT_TRUE(model->beginDrag(MarkSpace::shot, handlePoint(*model, AnnotationHitTester::HandleKind::of(
                                                                      AnnotationHitTester::HandleKind::Type::rotate))));
    for (const Size move : { unitMove(60, 20), unitMove(120, 80) }) {
        model->continueDrag(move);
        const Annotation& turned = *findMark(*model, text.id);
        const Annotation& marker = *findMark(*model, markerID);
        ASSERT_TRUE(turned.rotation.has_value());
        EXPECT_GT(*turned.rotation, 10);
        EXPECT_EQ(marker.rotation, turned.rotation);
        // The highlight takes its frame from the bounds of the turned text. Those are worked out
        // in points, which is why the size of the shot is passed in.
        EXPECT_EQ(marker.frame, AnnotationHitTester::bounds(turned, dragShotPoints.width, dragShotPoints.height));
    }
    model->endDrag();
    // The commit, the highlight and the turn make three entries; the two steps add none of their
    // own.
    EXPECT_EQ(model->undoStack().size(), 3u) << "the whole turn is one step";
}

TEST(EditorModelMoveMarks, ACalloutsLensMovesAloneAndItsSourceMovesBoth)
{
    const Annotation lens = calloutMagnifier();
    struct Case {
        const char* name;
        Point press;
        AnnotationHitTester::MagnifierPart part;
        bool sourceMoves;
    };
    // The lens frame moves by -50, 40 in both cases. The part that was pressed decides whether the
    // source goes with it.
    for (const Case& c : std::initializer_list<Case> {
             { "the lens", unitPoint(675, 175), AnnotationHitTester::MagnifierPart::lens, false },
             { "the source", unitPoint(325, 325), AnnotationHitTester::MagnifierPart::source, true },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        model->commitAnnotations({ lens });
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, c.press)) << c.name;
        EXPECT_EQ(model->dragPart(), c.part) << c.name;
        const Size move = unitMove(-50, 40);
        model->continueDrag(move);
        model->endDrag();
        const Annotation& after = model->annotations()[0];
        EXPECT_EQ(after.frame, lens.frame.offsetBy(move.width, move.height)) << c.name;
        EXPECT_EQ(*after.source, c.sourceMoves ? lens.source->offsetBy(move.width, move.height) : *lens.source) << c.name;
        EXPECT_EQ(model->dragPart(), std::nullopt) << c.name;
    }
}

TEST(EditorModelMoveMarks, ADragIsOneUndoStepPublishedOnceAtTheRelease)
{
    struct Case {
        const char* name;
        std::vector<Size> steps;
        bool recorded;
    };
    // What counts is where the marks end up, not whether a step was made: the second case goes 20
    // points away and back to 0, and records nothing.
    for (const Case& c : std::initializer_list<Case> {
             { "moved", { unitMove(20, 0), unitMove(40, 10) }, true },
             { "back where it began", { unitMove(20, 0), unitMove(0, 0) }, false },
             { "pressed only", {}, false },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation frame = box(unitRect(200, 100, 300, 200));
        model->commitAnnotations({ frame });
        // Lets the copied state from before the drag run out, so that a copied state after the
        // release can only come from the drag.
        fixture.clock().advance(2s);
        QSignalSpy changes(model.get(), &EditorModel::changed);
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, unitPoint(201, 150))) << c.name;
        // Counted after the press, because the press selects the mark and may announce that
        // itself; only the steps have to stay silent.
        const int changesAtPress = int(changes.count());
        for (const Size& move : c.steps)
            model->continueDrag(move);
        EXPECT_EQ(changes.count(), changesAtPress) << c.name << ": the steps redraw only the canvas";
        EXPECT_EQ(model->copyState(), CopyState::idle) << c.name;
        model->endDrag();
        EXPECT_EQ(model->undoStack().size(), c.recorded ? 2u : 1u) << c.name;
        EXPECT_EQ(model->copyState(), c.recorded ? CopyState::copied : CopyState::idle) << c.name;
        EXPECT_GT(changes.count(), changesAtPress) << c.name << ": the window sees the final marks";
        EXPECT_EQ(model->moveStart(), std::nullopt) << c.name;
        if (c.recorded) {
            // The provider has to hold the final marks, otherwise the clipboard would offer a
            // picture with the box at its old place.
            EXPECT_EQ(model->liveProvider().recipe().annotations, model->annotations()) << c.name;
            model->undo();
            EXPECT_EQ(model->annotations()[0].frame, frame.frame) << c.name;
        }
    }
}

TEST(EditorModelMoveMarks, AShotMarkMovesAsASpriteOverABackdropWithoutIt)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation frame = box(unitRect(200, 100, 300, 200));
    const Annotation other = box(unitRect(600, 300, 100, 100), AnnotationColor::blue);
    model->commitAnnotations({ frame, other });
    // copy() gives the picture pixels of its own, so the comparisons below keep the state before
    // the drag whatever the model draws later.
    const QImage before = model->rendered().copy();
    ASSERT_TRUE(model->beginDrag(MarkSpace::shot, unitPoint(201, 150)));

    ASSERT_TRUE(model->live().sprite() && model->live().rendered() && model->dragPreview());
    EXPECT_EQ(model->dragPreview()->liveIDs, QSet<QUuid> { frame.id });
    // The frame of the sprite at the press. Moves are added to this one, so it has to stay fixed
    // while the sprite's own frame follows the mark.
    const Rect start = *model->spriteStartFrame();
    EXPECT_EQ(model->live().sprite()->frame, start);
    EXPECT_TRUE(start.contains(frame.frame.center()));
    // The backdrop shows the other box but not the dragged one.
    const QImage& backdrop = *model->live().rendered();
    auto pixelAt = [&](const QImage& image, Point unit) {
        return image.pixel(int(unit.x * image.width()), int(unit.y * image.height()));
    };
    // A box's stroke lies just outside its frame.
    const Point onOutline = unitPoint(195, 200);
    // 5 points left of the other box's edge at 600, just as the first point is 5 points left of
    // 200.
    const Point onOther = unitPoint(595, 350);
    EXPECT_NE(pixelAt(backdrop, onOutline), pixelAt(before, onOutline));
    EXPECT_EQ(pixelAt(backdrop, onOther), pixelAt(before, onOther));

    const Size move = unitMove(100, -50);
    model->continueDrag(move);
    EXPECT_EQ(model->live().sprite()->frame, start.offsetBy(move.width, move.height));
    model->endDrag();
    EXPECT_FALSE(model->live().sprite() || model->live().rendered() || model->dragPreview() || model->spriteStartFrame());
    EXPECT_NE(pixelAt(model->rendered(), onOutline), pixelAt(before, onOutline)) << "the box has left";
    // The box has gone from 200, 100 to 300, 50. Its left outline is therefore looked for at 295,
    // and 150 lies within its new height of 50 to 250.
    EXPECT_NE(pixelAt(model->rendered(), unitPoint(295, 150)), pixelAt(before, unitPoint(295, 150))) << "and arrived";
}

TEST(EditorModelMoveMarks, EveryPressDrawsOnTheShotWithoutItsMarks)
{
    EditorFixture fixture;
    CaptureSpec spec = dragShot();
    spec.kind = Capture::Kind::display;
    // A display with a frame is fitted to the window, and the radius gives that window round
    // corners. This brings fillShotCorners into the comparison below.
    spec.windowFrame = Rect(0.05, 0.05, 0.9, 0.9);
    spec.windowCornerRadius = 12;
    const auto model = fixture.makeModel(spec);
    ASSERT_TRUE(model->fitToWindow());
    const Annotation first = box(unitRect(200, 100, 300, 200));
    const Annotation second = markOf(K::circle, unitRect(560, 120, 200, 150));
    const Annotation arrow = [] {
        Annotation mark = markOf(K::arrow, unitRect(100, 350, 700, 100));
        mark.points = std::vector<Point> { unitPoint(100, 350), unitPoint(800, 450) };
        return mark;
    }();
    model->commitAnnotations({ first, second, arrow });
    // Each press is compared with the shot flattened afresh without the pressed mark.
    struct Press {
        Annotation mark;
        Point at;
        Size move;
    };
    // One model takes the four presses in turn, so a case depends on the moves before it. The box
    // pressed at 201, 150 moves by 120, 60, and the third press finds the same spot of its outline
    // at 321, 210. The arrow is pressed halfway between its ends at 100, 350 and 800, 450.
    for (const auto& [mark, at, move] : std::initializer_list<Press> {
             { first, unitPoint(201, 150), unitMove(120, 60) },
             { second, unitPoint(560, 195), unitMove(-30, 0) },
             { first, unitPoint(321, 210), unitMove(0, 0) },
             { arrow, unitPoint(450, 400), unitMove(10, 10) },
         }) {
        // A selected box is taken by its inside, so a selection left from the last press could win
        // over the mark that is meant.
        model->setSelectedID(std::nullopt);
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, at));
        ASSERT_EQ(model->selectedID(), mark.id);
        std::vector<Annotation> rest = model->annotations();
        std::erase_if(rest, [&](const Annotation& m) { return m.id == mark.id; });
        const EditorModel::PreviewSource& source = model->previewSource();
        // The expected picture uses the same source, pixelated picture and scale as the model's
        // preview. Other inputs would give differences that have nothing to do with the drag.
        const QImage expected = model->fillShotCorners(
            *AnnotationRenderer::flatten(source.image, rest, model->previewPixelated(), std::nullopt, source.scale));
        ASSERT_TRUE(model->live().rendered());
        const QImage& backdrop = *model->live().rendered();
        ASSERT_EQ(backdrop.size(), expected.size());
        int differing = 0;
        // Rows are compared as raw bytes, which works only for pictures of one size and format;
        // the size is asserted above. Counting the rows shows how much differs, not just that
        // something does.
        for (int y = 0; y < backdrop.height(); ++y)
            differing += std::memcmp(backdrop.constScanLine(y), expected.constScanLine(y), backdrop.bytesPerLine()) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
        model->continueDrag(move);
        model->endDrag();
    }
}

TEST(EditorModelMoveMarks, ACanvasMarkMovesAsASpriteOutOfItsLayers)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Size canvas = model->canvasGeometry().canvas;
    const Annotation marker = onCanvas(markOf(K::highlight, Rect(0.01, 0.01, 0.1, 0.03)));
    const Annotation frame = onCanvas(box(Rect(0.5, 0.005, 0.1, 0.03)));
    model->commitAnnotations({ marker, frame });
    model->refreshCanvasLayers();
    // Read after the refresh, so that the one build expected below is the one caused by the press.
    const int builds = model->canvasLayerBuilds();
    ASSERT_TRUE(model->beginDrag(MarkSpace::canvas, Point { 0.05, 0.02 }));
    EXPECT_EQ(model->activeSpace(), MarkSpace::canvas);
    EXPECT_EQ(model->canvasDragID(), marker.id);
    EXPECT_TRUE(model->live().canvasSpriteMultiplies());
    ASSERT_TRUE(model->live().canvasSprite());
    EXPECT_EQ(model->canvasLayerBuilds(), builds + 1);
    // The dragged mark is the only highlight on the canvas, so without it that layer is empty.
    // Were it still there, the mark would be seen twice during the drag.
    EXPECT_FALSE(model->canvasLayers().highlights) << "the dragged highlight is drawn by the sprite alone";
    const Rect start = *model->spriteStartFrame();

    // Frames on the canvas are fractions of the canvas, so 30 and 20 points are divided by its
    // size instead of going through unitMove.
    const Size move { 30 / canvas.width, 20 / canvas.height };
    model->continueDrag(move);
    EXPECT_EQ(model->live().canvasSprite()->frame, start.offsetBy(move.width, move.height));
    EXPECT_EQ(findMark(*model, marker.id)->frame, marker.frame.offsetBy(move.width, move.height));
    model->endDrag();
    EXPECT_EQ(model->canvasDragID(), std::nullopt);
    EXPECT_FALSE(model->live().canvasSprite());
    EXPECT_TRUE(model->canvasLayers().highlights) << "the layers are built again with the moved mark";
    ASSERT_TRUE(model->canvasLayersKey());
    // The key holds the marks its layers were built from. Equality here shows that the layers
    // belong to the moved marks and not to those from before the drag.
    EXPECT_EQ(model->canvasLayersKey()->marks, model->canvasMarks());
}

TEST(EditorModelMoveMarks, ASpotlightRedrawsAtMostOncePerEventLoopTurn)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation light = markOf(K::spotlight, unitRect(200, 100, 200, 150));
    const Annotation pop = markOf(K::popOut, unitRect(600, 300, 100, 100));
    const Annotation frame = box(unitRect(500, 50, 100, 100));
    model->commitAnnotations({ light, frame, pop });
    ASSERT_TRUE(model->beginDrag(MarkSpace::shot, unitPoint(300, 175)));
    ASSERT_TRUE(model->dragPreview());
    // The pop-out is live together with the dragged spotlight, although it does not move itself.
    // The box stays out of the set.
    EXPECT_EQ(model->dragPreview()->liveIDs, (QSet<QUuid> { light.id, pop.id }));
    EXPECT_FALSE(model->live().sprite());
    EXPECT_FALSE(model->live().rendered()) << "shown as it is until the first redraw";

    QSignalSpy redraws(&model->live(), &LiveCanvasState::changed);
    // The 100 steps run without a return to the event loop, so their redraws have to fall together
    // into one.
    for (int i = 1; i <= 100; ++i)
        model->continueDrag(unitMove(i, 0));
    // Drops what the steps have signalled themselves; from here the count holds only what the
    // event loop delivers.
    redraws.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws.count(), 1);
    ASSERT_TRUE(model->live().rendered());
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws.count(), 1) << "nothing more is pending";

    // Leaves a redraw waiting when the release comes. Delivered later, it must not bring a preview
    // back.
    model->continueDrag(unitMove(120, 0));
    model->endDrag();
    EXPECT_FALSE(model->live().rendered());
    redraws.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws.count(), 0) << "a redraw that arrives after the release does nothing";
}

TEST(EditorModelMoveMarks, SpritesThatShowWhatIsUnderThemAreDrawnAgainAfterTheEvent)
{
    Annotation glass = markOf(K::magnifier, unitRect(600, 200, 120, 120));
    glass.loupe = LoupeStyle {};
    // The source spans 630 to 690 and the lens 600 to 720, so both are centred on 660, 260, which
    // is also where the press goes.
    glass.source = unitRect(630, 230, 60, 60);
    const Annotation frame = box(unitRect(200, 100, 300, 200));
    struct Case {
        const char* name;
        Annotation mark;
        std::optional<AnnotationHitTester::HandleKind> handle;
        Point press;
        bool redrawn; // else moved at once
    };
    for (const Case& c : std::initializer_list<Case> {
             { "a moved box: the sprite moves", frame, std::nullopt, unitPoint(201, 150), false },
             { "a resized box: drawn again", frame, AnnotationHitTester::HandleKind::resize(1, 1), {}, true },
             { "a moved lens shows what it passes over", glass, std::nullopt, unitPoint(660, 260), true },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        model->commitAnnotations({ c.mark });
        model->setSelectedID(c.mark.id);
        // The place of a handle is worked out from the model, so it is looked up once the mark is
        // committed and selected. The press in that row is left empty and goes unused.
        const Point press = c.handle ? handlePoint(*model, *c.handle) : c.press;
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, press)) << c.name;
        // A copy, because the steps change the frame or the picture of the sprite held by the live
        // state.
        const DragSprite start = *model->live().sprite();
        const Size move = unitMove(40, 30);
        // The same move is made twice. If steps were added up, the box would end 80, 60 away and
        // not 40, 30; where the sprite is drawn again, the two steps must lead to one redraw.
        model->continueDrag(move);
        model->continueDrag(move);
        if (c.redrawn) {
            EXPECT_EQ(model->live().sprite()->frame, start.frame) << c.name << ": not before the event";
            QSignalSpy redraws(&model->live(), &LiveCanvasState::changed);
            QCoreApplication::processEvents();
            EXPECT_EQ(redraws.count(), 1) << c.name;
            // A cacheKey belongs to one picture's contents, so a new key tells a sprite that was
            // drawn again from one that was merely moved.
            EXPECT_NE(model->live().sprite()->image.cacheKey(), start.image.cacheKey()) << c.name;
        } else {
            EXPECT_EQ(model->live().sprite()->frame, start.frame.offsetBy(move.width, move.height)) << c.name;
            EXPECT_EQ(model->live().sprite()->image.cacheKey(), start.image.cacheKey()) << c.name;
        }
        EXPECT_TRUE(model->live().sprite()->frame.contains(findMark(*model, c.mark.id)->frame.center())) << c.name;
        model->endDrag();
    }
}

TEST(EditorModelMoveMarks, EditsDuringADragSurviveItsLaterSteps)
{
    struct Case {
        const char* name;
        std::function<void(EditorModel&, const QUuid&)> edit;
    };
    // Each edit changes the marks while the drag still has its starting positions. A later step
    // worked out from those could overwrite the edit, for example by bringing the deleted box
    // back.
    for (const Case& c : std::initializer_list<Case> {
             { "an undo", [](EditorModel& model, const QUuid&) { model.undo(); } },
             { "a delete", [](EditorModel& model, const QUuid& id) { model.removeMark(id); } },
             { "a turn", [](EditorModel& model, const QUuid&) { model.setRotation(30); } },
         }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel(dragShot());
        const Annotation frame = box(unitRect(200, 100, 300, 200));
        model->commitAnnotations({ frame, box(unitRect(700, 300, 50, 50)) });
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, unitPoint(201, 150))) << c.name;
        model->continueDrag(unitMove(30, 0));
        c.edit(*model, frame.id);
        const std::vector<Annotation> edited = model->annotations();
        const auto undoSize = model->undoStack().size();
        EXPECT_EQ(model->moveStart(), std::nullopt) << c.name << ": the edit ended the drag";

        // With the drag already over, neither this step nor the release may touch the marks or add
        // an undo entry.
        model->continueDrag(unitMove(80, 20));
        model->endDrag();
        EXPECT_EQ(model->annotations(), edited) << c.name;
        EXPECT_EQ(model->undoStack().size(), undoSize) << c.name;
    }
}

TEST(EditorModelMoveMarks, DragsKeepTheNewest200UndoSteps)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation frame = box(unitRect(100, 100, 100, 100));
    model->commitAnnotations({ frame });
    model->setSelectedID(frame.id);
    // The commit and 250 drags make 251 entries, each holding the marks from before its step.
    // Keeping 200 drops the commit and the first 50 drags, so the front entry belongs to the 51st
    // drag, when the box was at 100 + 50 = 150.
    for (int i = 0; i < 250; ++i) {
        // The selected box is taken by its empty inside. The centre is read again each time,
        // because the box moves on by one point per drag.
        ASSERT_TRUE(model->beginDrag(MarkSpace::shot, model->annotations()[0].frame.center()));
        model->continueDrag(unitMove(1, 0));
        model->endDrag();
    }
    EXPECT_EQ(model->undoStack().size(), 200u);
    EXPECT_NEAR(pointRect(model->undoStack().front()[0].frame).minX(), 150, 1e-6) << "the oldest 50 are gone";
}

TEST(EditorModelMoveMarks, ADragEndsAnOpenTextDraftFirst)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel(dragShot());
    const Annotation frame = box(unitRect(200, 100, 300, 200));
    model->commitAnnotations({ frame });
    TextDraft draft;
    draft.point = unitPoint(700, 400);
    draft.text = QStringLiteral("Typed");
    model->setTextDraft(draft);
    // The draft is committed before the drag starts, so its text is already a mark when the
    // positions for the drag are taken.
    ASSERT_TRUE(model->beginDrag(MarkSpace::shot, unitPoint(201, 150)));
    EXPECT_FALSE(model->textDraft());
    EXPECT_EQ(model->annotations().size(), 2u);
    model->continueDrag(unitMove(10, 10));
    model->endDrag();
    EXPECT_EQ(model->annotations().size(), 2u);
    // The first commit, the typed text and the drag make three entries, so undoing the drag does
    // not take the text away with it.
    EXPECT_EQ(model->undoStack().size(), 3u);
}

}

}
