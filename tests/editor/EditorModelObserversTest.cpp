/*
 * Sets properties on an editor model and checks what follows without further calls: preference
 * keys written, offsets and selections dropped, notices timed out, change signals sent or held
 * back. The tests build their models from a fresh EditorFixture and read results back from the
 * model, the fixture's preferences or its clock. Delays are passed by advancing that clock rather
 * than by waiting. The layer test instead calls settle() before it reads the build counter.
 */
#include "support/EditorFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

using namespace std::chrono_literals;

TEST(EditorModelObservers, SettingTheDeviceKindAlwaysWritesItsKey)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    model->commitAnnotations({ box(Rect(0.1, 0.1, 0.1, 0.1)) });
    // The offset and the undo depth act as witnesses: setting a kind that is already in force must
    // write the key but leave both as they are.
    model->setShotOffset({ 12, 8 });
    const std::size_t steps = model->undoStack().size();
    model->setDeviceKind(DeviceFrame::Kind::laptop); // the value it already has
    EXPECT_EQ(fixture.preferences().stringValue(QStringLiteral("deviceKind")), QStringLiteral("laptop"));
    EXPECT_EQ(model->shotOffset(), (Size { 12, 8 }));
    EXPECT_EQ(model->undoStack().size(), steps);

    // A real change of kind also puts the shot back to no offset, so {12, 8} is lost here.
    model->setDeviceKind(DeviceFrame::Kind::tablet);
    EXPECT_EQ(fixture.preferences().stringValue(QStringLiteral("deviceKind")), QStringLiteral("tablet"));
    EXPECT_EQ(model->shotOffset(), Size {});

    // The status bar mode follows the same split: the offset {3, 3} survives automatic, which is
    // stored as "auto", and is dropped by the change to on.
    model->setShotOffset({ 3, 3 });
    model->setStatusBarMode(DeviceFrame::StatusBarMode::automatic);
    EXPECT_EQ(fixture.preferences().stringValue(QStringLiteral("statusBarMode")), QStringLiteral("auto"));
    EXPECT_EQ(model->shotOffset(), (Size { 3, 3 }));
    model->setStatusBarMode(DeviceFrame::StatusBarMode::on);
    EXPECT_EQ(fixture.preferences().stringValue(QStringLiteral("statusBarMode")), QStringLiteral("on"));
    EXPECT_EQ(model->shotOffset(), Size {});
}

TEST(EditorModelObservers, TheDeviceFrameFollowsTheShotsShape)
{
    struct Case {
        QSize pixels;
        DeviceFrame::Kind preferred;
        bool on;
        DeviceFrame::Kind kind;
    };
    // Width over height decides. 1600 by 1000 is 1.6 and keeps the laptop, 1000 by 2000 is 0.5 and
    // turns the laptop into a phone, 1000 by 1400 is about 0.71 and turns the phone into a tablet.
    // A square suits no device, so the frame stays off and the kind is left alone.
    for (const Case& c : std::initializer_list<Case> {
             { { 1600, 1000 }, DeviceFrame::Kind::laptop, true, DeviceFrame::Kind::laptop },
             { { 1000, 2000 }, DeviceFrame::Kind::laptop, true, DeviceFrame::Kind::phone },
             { { 1000, 1400 }, DeviceFrame::Kind::phone, true, DeviceFrame::Kind::tablet },
             { { 1000, 1000 }, DeviceFrame::Kind::laptop, false, DeviceFrame::Kind::laptop },
         }) {
        EditorFixture fixture;
        CaptureSpec spec;
        spec.pixels = c.pixels;
        const auto model = fixture.makeModel(spec);
        model->setDeviceKind(c.preferred);
        // Set after the kind, so only switching the frame on can clear it. That must happen even
        // where the kind stays the same or the frame is refused.
        model->setShotOffset({ 5, 5 });
        model->setDeviceOn(true);
        EXPECT_EQ(model->deviceOn(), c.on) << c.pixels.width() << "x" << c.pixels.height();
        EXPECT_EQ(model->deviceKind(), c.kind) << c.pixels.width() << "x" << c.pixels.height();
        EXPECT_EQ(model->shotOffset(), Size {});
        EXPECT_EQ(model->notice(), c.on ? std::nullopt : std::optional(EditorModel::noDeviceFitsNotice));
    }
}

TEST(EditorModelObservers, SwitchingTheBackgroundOffDropsOnlyACanvasSelection)
{
    for (const bool selectCanvasMark : { true, false }) {
        EditorFixture fixture;
        const auto model = fixture.makeModel();
        const Annotation shotMark = box(Rect(0.1, 0.1, 0.1, 0.1));
        const Annotation canvasMark = onCanvas(box(Rect(0.01, 0.01, 0.05, 0.05)));
        model->commitAnnotations({ shotMark, canvasMark });
        // One pass selects the canvas mark and the other the shot mark, with both marks present
        // each time, so the outcome depends on the selection alone.
        const QUuid chosen = selectCanvasMark ? canvasMark.id : shotMark.id;
        model->setSelectedID(chosen);
        EXPECT_EQ(model->activeSpace(), selectCanvasMark ? MarkSpace::canvas : MarkSpace::shot);
        FrameStyle style = model->style();
        style.backgroundOn = false;
        model->setStyle(style);
        EXPECT_EQ(model->selectedID(), selectCanvasMark ? std::nullopt : std::optional(chosen));
    }
}

TEST(EditorModelObservers, SelectingAMarkDeselectsTheShot)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    const Annotation mark = box(Rect(0.1, 0.1, 0.1, 0.1));
    model->commitAnnotations({ mark });
    model->setShotSelected(true);
    // Clearing the mark selection selects no mark, so the shot stays selected; only a real id
    // takes that away.
    model->setSelectedID(std::nullopt);
    EXPECT_TRUE(model->shotSelected());
    model->setSelectedID(mark.id);
    EXPECT_FALSE(model->shotSelected());
}

TEST(EditorModelObservers, OnlyAWindowWithoutAGivenStyleRemembersIt)
{
    for (const bool given : { false, true }) {
        EditorFixture fixture;
        const auto model = given ? fixture.makeModel(CaptureSpec {}, FrameStyle {}) : fixture.makeModel();
        FrameStyle style = model->style();
        style.shadowAmount = 25;
        model->setStyle(style);
        // The style is saved after a delay, so the key can be looked for only once the clock has
        // moved that far.
        fixture.clock().advance(EditorModel::styleDefaultsSaveDelay);
        EXPECT_EQ(fixture.preferences().contains(QStringLiteral("frameStyle")), !given);
    }
}

TEST(EditorModelObservers, ANewNoticeGetsItsFullSixSeconds)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    model->showNotice(QStringLiteral("first"));
    fixture.clock().advance(3s);
    model->showNotice(QStringLiteral("second"));
    // The second notice starts at 3 s. At 8.9 s it must still show, although the first one's six
    // seconds ended at 6 s, and it goes at 9 s.
    fixture.clock().advance(5900ms);
    EXPECT_EQ(model->notice(), QStringLiteral("second"));
    fixture.clock().advance(100ms);
    EXPECT_EQ(model->notice(), std::nullopt);
}

TEST(EditorModelObservers, NoCallOutlivesTheModel)
{
    EditorFixture fixture;
    // The model is a temporary destroyed at the end of this statement, while the call that would
    // clear the notice is still due. Its destruction has to cancel that call.
    fixture.makeModel()->showNotice(QStringLiteral("gone"));
    EXPECT_EQ(fixture.clock().pendingCalls(), 0);
}

TEST(EditorModelObservers, DragsReportThroughTheLiveTickOnly)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    QSignalSpy changes(model.get(), &EditorModel::changed);
    // With a drag start set, each setter raises the live tick by one instead of sending changed:
    // two setters, tick 2, no signal.
    model->setMoveStart(model->annotations());
    model->setAnnotations({ box(Rect(0.2, 0.2, 0.1, 0.1)) });
    model->setShotDragStart(Size {});
    model->setShotOffset({ 4, 2 });
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model->live().tick(), 2);
    // Once both drag starts are cleared, the same two setters send changed once each and the tick
    // stays at 2.
    model->setMoveStart(std::nullopt);
    model->setShotDragStart(std::nullopt);
    model->setAnnotations({});
    model->setShotOffset({});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(model->live().tick(), 2);
}

TEST(EditorModelObservers, ABurstOfChangesBuildsTheCanvasLayersOnce)
{
    EditorFixture fixture;
    const auto model = fixture.makeModel();
    model->commitAnnotations({ onCanvas(box(Rect(0.02, 0.02, 0.1, 0.1))) });
    settle();
    // Taken after the first layers are built, so the burst is measured against a known count.
    const int builds = model->canvasLayerBuilds();
    EXPECT_GE(builds, 1);
    // Neighbouring passes differ in shadow and padding, so these are real changes and not repeats.
    // All run before the next settle(), and must end in a single further build.
    for (int i = 0; i < 50; ++i) {
        FrameStyle style = model->style();
        style.shadowAmount = i;
        style.padding = i % 2 ? FrameStyle::Padding::small : FrameStyle::Padding::large;
        model->setStyle(style);
    }
    settle();
    EXPECT_EQ(model->canvasLayerBuilds(), builds + 1);
    EXPECT_TRUE(model->canvasLayers().marks.has_value());
}

}

}
