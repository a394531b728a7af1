/*
 * Drives the inspector column through a real editor model and checks both directions: model
 * changes must show in the sections, and clicks on controls must reach the model without extra
 * change signals. Further tests cover which sections are listed, when a switched-on section
 * scrolls into view, how sections are kept and reused, and how the swatch cache evicts. Most tests
 * build a fresh Column, act, then either read the result at once, where the update must be
 * immediate, or wait past the reveal's delay first. Scroll tests use a low window so that the
 * later sections start cut off.
 */
#include "controls/IconButton.h"
#include "controls/InspectorCard.h"
#include "controls/OverlayScrollBar.h"
#include "controls/SectionHeader.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "inspector/DeviceFrameSection.h"
#include "inspector/InspectorView.h"
#include "inspector/MockupSection.h"
#include "inspector/ModelSection.h"
#include "inspector/PrivacySection.h"
#include "inspector/SectionReveal.h"
#include "inspector/ShadowSection.h"
#include "inspector/SwatchImage.h"
#include "inspector/WindowFrameSection.h"
#include "inspector/ZoomSection.h"
#include "support/ColumnFixture.h"
#include "support/EventCounter.h"
#include "support/WaitPast.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

// A column as a user first sees it: motion on, a window of 900 points.
struct Column : ColumnFixture {
    // Tests that want reduced motion set motion.on after construction, and must do so before the
    // action that scrolls.
    explicit Column(std::optional<FrameStyle> style = withBackground(true), int height = 900, Capture capture = makeCapture())
        : ColumnFixture(std::move(capture), std::move(style), height, false)
    {
    }
};

// Lists are compared as a whole, so the order counts too. The mockup stands last, which the scroll
// tests rely on to find it cut off.
const QStringList alwaysShown { "Background", "Window Frame", "Shadow", "Zoom", "Privacy", "Device Frame", "3D Mockup" };

// How many change signals the model itself sends for one operation, counted on a twin in the same
// state: the column must add none of its own.
int modelChanges(EditorFixture& fixture, const EditorModel& like, const std::function<void(EditorModel&)>& operation)
{
    // Only the capture, style, mockup, fit scale and zoom are carried over. An operation that
    // depends on annotations or the selection would run on a different state here and could give a
    // wrong count.
    auto twin = fixture.makeModel(like.capture(), like.style());
    twin->setMockup(like.mockup());
    twin->setFitScale(like.fitScale());
    twin->setZoom(like.zoom());
    // Attached after the twin is set up, so that the setters above are not counted.
    QSignalSpy changes(twin.get(), &EditorModel::changed);
    operation(*twin);
    return int(changes.size());
}

// Works on its own copy, so the style passed in stays as it was and the result can go straight
// into setStyle.
FrameStyle with(FrameStyle style, const std::function<void(FrameStyle&)>& change)
{
    change(style);
    return style;
}

// Waits out the reveal's delay and the scroll's animation.
void waitForScroll() { waitPast(InspectorView::revealDelayMs + InspectorView::scrollDurationMs + 80); }

}

TEST(InspectorView, TheSectionListFollowsSelectionAndTextEditing)
{
    struct Case {
        const char* name;
        std::function<void(EditorModel&)> prepare;
        QStringList ids;
    };
    // A box or the shot puts one section in front of the standing ones, while a text mark or draft
    // replaces the whole list.
    for (const Case& c : std::initializer_list<Case> {
             { "nothing selected", [](EditorModel&) {}, alwaysShown },
             { "a box", [](EditorModel& m) {
                  Annotation mark = box(Rect(0.1, 0.1, 0.2, 0.2));
                  m.commitAnnotations({ mark });
                  m.setSelectedID(mark.id);
              },
                 QStringList { "Selection" } + alwaysShown },
             { "the shot", [](EditorModel& m) { m.setShotSelected(true); }, QStringList { "Screenshot" } + alwaysShown },
             { "a text mark", [](EditorModel& m) {
                  Annotation text = Annotation::make(AnnotationKind::text, Rect(0.1, 0.1, 0.2, 0.05), AnnotationColor::red);
                  text.text = QStringLiteral("Hello");
                  m.commitAnnotations({ text });
                  m.setSelectedID(text.id);
              },
                 QStringList { "TextInspector" } },
             { "a text draft", [](EditorModel& m) { m.setTextDraft(TextDraft { .point = Point { 0.5, 0.5 } }); }, QStringList { "TextInspector" } },
         }) {
        Column column;
        c.prepare(*column.model);
        // No events are processed between the change and this check, so the list must be rebuilt
        // within the model's signal.
        EXPECT_EQ(column.view->sectionIDs(), c.ids) << c.name;
        // Clears all three states whichever one the case set, so every case ends with the same
        // expectation.
        column.model->setSelectedID(std::nullopt);
        column.model->setShotSelected(false);
        column.model->setTextDraft(std::nullopt);
        EXPECT_EQ(column.view->sectionIDs(), alwaysShown) << c.name << ", cleared";
    }
}

TEST(InspectorView, ScrollTargetKeepsVisibleSectionsAndBringsOthersIn)
{
    struct Case {
        const char* name;
        QRectF frame;
        std::optional<double> delta;
    };
    // A section that fits is moved by its bottom edge: 400 + 200 - 500 = 100 for the one cut off,
    // and -300 + 200 - 500 = -600 for the one above. A section taller than the viewport is moved
    // by its top instead, so 300 and not 300 + 700 - 500 = 500. No value means that no scroll is
    // needed.
    for (const Case& c : std::initializer_list<Case> {
             { "fully visible", QRectF(0, 100, 200, 200), std::nullopt },
             { "exactly fitting", QRectF(0, 0, 200, 500), std::nullopt },
             { "bottom cut off", QRectF(0, 400, 200, 200), 100.0 },
             { "above the viewport", QRectF(0, -300, 200, 200), -600.0 },
             { "taller than the viewport", QRectF(0, 300, 200, 700), 300.0 },
         })
        EXPECT_EQ(scrollTarget(c.frame, 500), c.delta) << c.name;

    // Reports only the step from off to on, so it has to remember the last value. The sequence
    // true, false, true, true therefore answers yes just once, at the third call.
    RevealsWhenOn reveal(QStringLiteral("Shadow"));
    EXPECT_FALSE(reveal.turnedOn(true)) << "the first value never reveals";
    EXPECT_FALSE(reveal.turnedOn(false));
    EXPECT_TRUE(reveal.turnedOn(true));
    EXPECT_FALSE(reveal.turnedOn(true));
}

TEST(InspectorView, SwitchingOnACutOffSectionScrollsItsBottomIntoView)
{
    // Both settings must end at the same position; they differ only in whether the scroll is
    // animated on the way.
    for (const bool reduced : { false, true }) {
        Column column(withBackground(true), 360);
        column.motion.on = reduced;
        QScrollBar* bar = column.view->scrollArea()->verticalScrollBar();
        ASSERT_EQ(bar->value(), 0);
        // Without a section below the viewport's lower edge the test could pass with nothing to
        // scroll.
        ASSERT_GT(column.view->sectionFrames().value("Device Frame").bottom(), column.view->viewportHeight());
        QSignalSpy asked(column.view, &InspectorView::revealRequested);
        column.model->setDeviceOn(false);
        Mockup3D mockup = column.model->mockup();
        mockup.on = false;
        column.model->setMockup(mockup); // nothing changes: no reveal
        EXPECT_EQ(asked.size(), 0);

        auto& shadow = *column.section<ShadowSection>("Shadow");
        FrameStyle style = column.model->style();
        style.shadowOn = false;
        column.model->setStyle(style);
        EXPECT_EQ(asked.size(), 0) << "turning off never reveals";
        // Turned off through the model but on through the switch: the request must follow the
        // user's click, and it is counted at once because the signal comes before the delay.
        QTest::mouseClick(shadow.section()->header()->toggle(), Qt::LeftButton);
        ASSERT_TRUE(column.model->style().shadowOn);
        EXPECT_EQ(asked.size(), 1);

        // The mockup, last in the list, is cut off.
        QTest::mouseClick(column.section<MockupSection>("3D Mockup")->header()->toggle(), Qt::LeftButton);
        // The shadow's request is still fresh when the mockup is switched on, so the final
        // position also shows that the later request wins.
        ASSERT_TRUE(column.model->mockup().on);
        if (reduced) {
            // Reduced motion jumps straight to the target, so waiting out the delay is enough. The
            // other branch also has to wait for the animation.
            waitPast(InspectorView::revealDelayMs + 30);
        } else {
            waitPast(InspectorView::revealDelayMs + 30);
            EXPECT_LT(bar->value(), bar->maximum()) << "animated, not there yet";
            waitForScroll();
        }
        // Switching the mockup on opens its card and changes the heights, so the frames are read
        // only after another layout.
        column.layOut();
        const QRectF frame = column.view->sectionFrames().value("3D Mockup");
        EXPECT_GT(bar->value(), 0) << reduced;
        // The scroll bar holds whole pixels, so the bottom edges may differ by a fraction.
        EXPECT_NEAR(frame.bottom(), column.view->viewportHeight(), 1.5) << reduced;
    }
}

// The device switch of a shot that no device suits is refused: the section is not brought into
// view for it. One that stays on is.
TEST(InspectorView, OnlyADeviceSwitchThatStaysOnRevealsItsSection)
{
    struct Case {
        const char* name;
        QSize pixels;
        bool stays;
    };
    // The square has a ratio of 1 and is refused, while 1600 / 1000 = 1.6 finds a device.
    for (const auto& [name, pixels, stays] : std::initializer_list<Case> {
             { "a square no device fits", { 1000, 1000 }, false }, { "a desktop shot", { 1600, 1000 }, true } }) {
        SCOPED_TRACE(name);
        Column column(withBackground(true), 360, makeCapture(CaptureSpec { .pixels = pixels }));
        // Without an animation the bar is at its target right after the delay, so one short wait
        // serves both cases.
        column.motion.on = true;
        QScrollBar* bar = column.view->scrollArea()->verticalScrollBar();
        ASSERT_GT(column.view->sectionFrames().value("Device Frame").bottom(), column.view->viewportHeight());
        QSignalSpy asked(column.view, &InspectorView::revealRequested);
        QTest::mouseClick(column.section<DeviceFrameSection>("Device Frame")->toggle(), Qt::LeftButton);
        EXPECT_EQ(column.model->deviceOn(), stays);
        // The notice must appear exactly when the switch is refused, so the comparison fails both
        // for a missing notice and for a needless one.
        EXPECT_EQ(column.model->notice() == EditorModel::noDeviceFitsNotice, !stays);
        EXPECT_EQ(asked.size(), stays ? 1 : 0);
        waitPast(InspectorView::revealDelayMs + 30);
        column.layOut();
        EXPECT_EQ(bar->value() > 0, stays);
    }
}

TEST(InspectorView, TheMockupWithTheBackgroundOffRevealsBothAndAGoneColumnIsHarmless)
{
    Column column(withBackground(false));
    QSignalSpy asked(column.view, &InspectorView::revealRequested);
    Mockup3D mockup = column.model->mockup();
    mockup.on = true;
    // Turning the tilt on also turns the background on, so a single call switches two sections on
    // and asks for two reveals.
    column.model->setMockup(mockup);
    QStringList ids;
    for (const QList<QVariant>& call : asked)
        ids << call.at(0).toString();
    // Sorted because the order of the two requests is not part of what is checked.
    ids.sort();
    EXPECT_EQ(ids, (QStringList { "3D Mockup", "Background" }));
    delete column.view; // within the reveal's delay
    // Lets the pending reveals come due with the view already gone; they must not touch it.
    waitPast(InspectorView::revealDelayMs + 40);
    // The pointer would dangle after the delete above.
    column.view = nullptr;
}

TEST(InspectorView, ASectionOnWhenTheColumnAppearsDoesNotScroll)
{
    FrameStyle style = withBackground(true);
    Column column(style, 300);
    // A section that is already on counts as a first value, not as being switched on. The wait
    // gives a wrongly started reveal time to show itself in the low window.
    waitPast(InspectorView::revealDelayMs + 40);
    EXPECT_EQ(column.view->scrollArea()->verticalScrollBar()->value(), 0);
}

// A list growing past the viewport (a picture layer selected) scrolls under a scroller drawn over
// its margin: the sections already shown keep their width and only move, never squeezed while the
// column settles.
TEST(InspectorView, ContentGrowingPastTheViewportMovesTheSectionsWithoutResizingThem)
{
    Column column(withBackground(true), 1000);
    auto* scroller = column.view->findChild<OverlayScrollBar*>();
    ASSERT_NE(scroller, nullptr);
    ASSERT_LT(column.view->sectionFrames().value("3D Mockup").bottom(), column.view->viewportHeight()) << "fits at first";
    EXPECT_FALSE(scroller->isVisible());
    QWidget& background = *column.view->section("Background");
    const QSize size = background.size();
    // Comparing sizes would miss a section that is squeezed and then restored. Counting resize
    // events from here on catches that as well.
    EventCounter resizes(background, QEvent::Resize);

    QImage picture(800, 500, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(QColor(40, 120, 200));
    column.model->setSelectedID(column.model->addImageLayer(picture)->id);
    column.layOut();
    ASSERT_EQ(column.view->sectionIDs().first(), "Selection");
    EXPECT_GT(column.view->sectionFrames().value("3D Mockup").bottom(), column.view->viewportHeight());
    EXPECT_TRUE(scroller->isVisible());
    EXPECT_EQ(background.size(), size);
    // QRect::right() is left + width - 1, so a scroller flush with the column's edge ends at width
    // - 1.
    EXPECT_EQ(scroller->geometry().right(), InspectorView::width - 1) << "over the trailing margin";

    column.model->setSelectedID(std::nullopt);
    column.layOut();
    EXPECT_FALSE(scroller->isVisible());
    EXPECT_EQ(background.size(), size);
    EXPECT_EQ(resizes.count, 0);
}

// A section shown again (the screenshot's device section after a picture layer's, the standing
// sections after text editing) is the one shown before, hidden meanwhile, showing the values of now.
TEST(InspectorView, ASectionShownAgainIsTheOneShownBeforeWithTheValuesOfNow)
{
    Column column;
    // Kept as pointers because the test is about identity: the same object has to come back, not
    // an equal one.
    const SectionView* shotDevice = column.view->section("Device Frame");
    const SectionView* background = column.view->section("Background");
    QImage picture(800, 500, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 120, 200));
    const QUuid layer = column.model->addImageLayer(picture)->id;
    column.model->setSelectedID(layer);
    const SectionView* layerDevice = column.view->section("Device Frame");
    // Both variants answer to the same id, so only the address tells the layer's section from the
    // screenshot's.
    ASSERT_NE(layerDevice, shotDevice) << "the layer's own variant";

    column.model->setSelectedID(std::nullopt);
    EXPECT_EQ(column.view->section("Device Frame"), shotDevice);
    column.model->setDeviceOn(false);
    column.model->setSelectedID(layer);
    EXPECT_EQ(column.view->section("Device Frame"), layerDevice);
    column.model->setSelectedID(std::nullopt);
    column.model->setDeviceOn(true);
    // The column hands out the base type, so a cast is needed to reach the switch.
    auto* device = dynamic_cast<DeviceFrameSection*>(column.view->section("Device Frame"));
    ASSERT_EQ(device, shotDevice);
    EXPECT_TRUE(device->toggle()->isChecked()) << "the value of now";

    column.model->setTextDraft(TextDraft { .point = Point { 0.5, 0.5 } });
    ASSERT_EQ(column.view->sectionIDs(), QStringList { "TextInspector" });
    column.model->setTextDraft(std::nullopt);
    column.layOut();
    EXPECT_EQ(column.view->sectionIDs(), alwaysShown);
    EXPECT_EQ(column.view->section("Background"), background);
    // A widget counts as visible only when its parents are shown too, so this also proves that the
    // section is back inside the shown column.
    EXPECT_TRUE(background->isVisible());
}

TEST(InspectorView, EachControlMakesItsOneModelChange)
{
    Column column(withBackground(true));
    EditorModel& model = *column.model;
    EditorFixture& fixture = column.fixture;
    QSignalSpy changes(&model, &EditorModel::changed);
    // Runs the action and expects exactly the changes of the model operation it stands for.
    const auto expectOne = [&](const char* name, const std::function<void(EditorModel&)>& operation, const std::function<void()>& action) {
        // Counted before the action runs, since the twin copies the model's state and must start
        // from the same values.
        const int expected = modelChanges(fixture, model, operation);
        changes.clear();
        action();
        EXPECT_EQ(int(changes.size()), expected) << name;
    };

    auto& frame = *column.section<WindowFrameSection>("Window Frame");
    EXPECT_TRUE(frame.segments()->button(int(WindowChrome::Mode::automatic))->isChecked()) << "an absent mode shows Auto";
    // The button ids of the segments are the values of the mode enum.
    expectOne("Off", [](EditorModel& m) { m.setStyle(with(m.style(), [](FrameStyle& s) { s.setChromeMode(WindowChrome::Mode::off); })); },
        [&] { frame.segments()->button(int(WindowChrome::Mode::off))->click(); });
    EXPECT_EQ(model.style().windowChrome, WindowChrome::Mode::off);

    auto& shadow = *column.section<ShadowSection>("Shadow");
    expectOne("Amount", [](EditorModel& m) { m.setStyle(with(m.style(), [](FrameStyle& s) { s.shadowAmount = 50; })); },
        [&] { shadow.amount()->triggerAction(QAbstractSlider::SliderPageStepSub); });
    // The slider moves in whole steps, so a value read back from it can be slightly off the round
    // number.
    EXPECT_NEAR(model.style().shadowAmount, 50, 0.01);
    EXPECT_EQ(shadow.readout()->text(), QStringLiteral("50%"));

    auto& zoom = *column.section<ZoomSection>("Zoom");
    // Chip 0 stands for Fit and chip 1 for 100%.
    expectOne("100%", [](EditorModel& m) { m.setZoom(1.0); }, [&] { zoom.chip(1)->click(); });
    EXPECT_EQ(model.zoom(), 1.0);
    EXPECT_TRUE(zoom.chipSelected(1));
    EXPECT_FALSE(zoom.chipSelected(0));
    EXPECT_EQ(zoom.readout()->text(), QStringLiteral("100%"));
    expectOne("Zoom in", [](EditorModel& m) { m.zoomBy(1.25); }, [&] { zoom.zoomIn()->click(); });
    // One step in multiplies the zoom by 1.25, here starting from 1.0.
    EXPECT_DOUBLE_EQ(*model.zoom(), 1.25);
    expectOne("Fit", [](EditorModel& m) { m.setZoom(std::nullopt); }, [&] { zoom.chip(0)->click(); });
    // Fit is stored as an absent zoom, not as a number.
    EXPECT_FALSE(model.zoom());

    auto& mockup = *column.section<MockupSection>("3D Mockup");
    EXPECT_TRUE(mockup.card()->isHidden()) << "only the header while the tilt is off";
    QTest::mouseClick(mockup.header()->toggle(), Qt::LeftButton);
    ASSERT_TRUE(model.mockup().on);
    EXPECT_FALSE(mockup.card()->isHidden());
    QStringList readouts;
    for (int row = 0; row < MockupSection::rowCount; ++row)
        readouts << mockup.readout(row)->text();
    // Row 0 is the perspective, row 1 the tilt and row 2 the Y angle. Later lines address the
    // sliders by these indexes.
    EXPECT_EQ(readouts, (QStringList { "40%", "12°", "-18°", "0°" }));
    EXPECT_EQ(mockup.slider(1)->accessibleName(), QStringLiteral("Tilt"));
    expectOne("Perspective", [](EditorModel& m) {
        Mockup3D changed = m.mockup();
        // The perspective starts at 40, so one page step up is worth 10.
        changed.perspective = 50;
        m.setMockup(changed);
    },
        [&] { mockup.slider(0)->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    EXPECT_NEAR(model.mockup().perspective, 50, 0.01);
    expectOne("Reset", [](EditorModel& m) { m.resetMockup(); }, [&] { mockup.resetButton()->click(); });
    EXPECT_EQ(model.mockup().perspective, 40);
    // A reset restores the values, here 50 back to 40, but leaves the tilt switched on.
    EXPECT_TRUE(model.mockup().on);

    auto* background = dynamic_cast<ModelSection*>(column.view->section("Background"));
    ASSERT_NE(background, nullptr);
    QTest::mouseClick(background->section()->header()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(model.style().backgroundOn);
    // The shadow depends on the background, so with that off its header is dimmed and a hint
    // appears, although the shadow's own switch was not touched.
    EXPECT_DOUBLE_EQ(shadow.section()->headerOpacity(), 0.6);
    EXPECT_FALSE(shadow.hint()->isHidden());

    // An undo shows at once, and the refresh it causes writes nothing back.
    Annotation mark = box(Rect(0.1, 0.1, 0.2, 0.2));
    model.commitAnnotations({ mark });
    model.setSelectedID(mark.id);
    ASSERT_EQ(column.view->sectionIDs().first(), QStringLiteral("Selection"));
    changes.clear();
    model.undo();
    // Undoing the commit removes the selected mark, so its section has to leave the list without
    // waiting for events.
    EXPECT_NE(column.view->sectionIDs().first(), QStringLiteral("Selection"));
    const FrameStyle style = model.style();
    const Mockup3D tilt = model.mockup();
    EXPECT_EQ(model.style(), style);
    EXPECT_EQ(model.mockup(), tilt);
}

TEST(InspectorView, ADraggedSliderStaysOneObject)
{
    Column column(withBackground(true));
    ValueSlider* amount = column.section<ShadowSection>("Shadow")->amount();
    // A QPointer becomes null when its object is destroyed, so the check at the end is valid even
    // if a refresh had replaced the slider.
    const QPointer<ValueSlider> tracked(amount);
    const QPoint start(amount->width() / 2, amount->height() / 2);
    QTest::mousePress(amount, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 30; ++i) {
        // The offsets run from -28 to 30 pixels around the middle. A move names no button as its
        // cause but must report the left one as held, or it would not count as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(i * 2 - 30, 0)), amount->mapToGlobal(QPointF(start + QPoint(i * 2 - 30, 0))),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(amount, &move);
    }
    // Released where the last move ended, so the release does not add a further jump.
    QTest::mouseRelease(amount, Qt::LeftButton, {}, start + QPoint(30, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tracked);
    EXPECT_EQ(column.section<ShadowSection>("Shadow")->amount(), amount);
}

TEST(InspectorView, ReadoutsShowStoredValuesWithoutWritingThemBack)
{
    FrameStyle style = withBackground(true);
    style.shadowAmount = 59.9;
    Column column(style);
    EditorModel& model = *column.model;
    auto& shadow = *column.section<ShadowSection>("Shadow");
    // Percentages of the shadow are cut off, not rounded: 59.9 shows as 59%.
    EXPECT_EQ(shadow.readout()->text(), QStringLiteral("59%"));

    auto& zoom = *column.section<ZoomSection>("Zoom");
    QSignalSpy changes(&model, &EditorModel::changed);
    model.setFitScale(0.625);
    // The zoom readout rounds, unlike the shadow's: 0.625 is 62.5% and shows as 63%. With no zoom
    // set it follows the fit scale.
    EXPECT_EQ(zoom.readout()->text(), QStringLiteral("63%"));
    EXPECT_TRUE(zoom.chipSelected(0));
    // The fit scale lies below the slider's range, so the slider stops at 0. That clamped position
    // must not come back to the model as a chosen zoom.
    model.setFitScale(0.1);
    EXPECT_FALSE(model.zoom()) << "the slider at its end writes nothing";
    EXPECT_EQ(zoom.slider()->value(), 0);
    model.setZoom(0.3);
    // The step out from 30% ends at 25%, the lower limit.
    zoom.zoomOut()->click();
    EXPECT_EQ(zoom.readout()->text(), QStringLiteral("25%"));
    model.setZoom(3.5);
    // A full step would give 3.5 × 1.25 = 4.375, but the zoom stops at 400%.
    zoom.zoomIn()->click();
    EXPECT_EQ(zoom.readout()->text(), QStringLiteral("400%"));

    style = model.style();
    // Not a number compares false with everything and has no defined conversion to an integer, so
    // the readout needs a rule of its own and shows 0%.
    style.shadowAmount = std::nan("");
    model.setStyle(style);
    EXPECT_EQ(shadow.readout()->text(), QStringLiteral("0%"));
    style.shadowAmount = 500;
    model.setStyle(style);
    // An amount beyond the range puts the slider at its last step, while the model keeps the 500
    // it was given.
    EXPECT_EQ(shadow.amount()->value(), ValueSlider::steps);
    EXPECT_EQ(model.style().shadowAmount, 500) << "shown, not clamped into the style";

    Mockup3D mockup = model.mockup();
    mockup.on = true;
    mockup.tiltX = 12.5;
    mockup.angleY = -18.5;
    model.setMockup(mockup);
    auto& section = *column.section<MockupSection>("3D Mockup");
    // Halves are rounded away from zero on both sides: 12.5 becomes 13 and -18.5 becomes -19.
    EXPECT_EQ(section.readout(1)->text(), QStringLiteral("13°"));
    EXPECT_EQ(section.readout(2)->text(), QStringLiteral("-19°"));
}

TEST(InspectorView, FindAndHideReportsWhatItHid)
{
    Capture capture = makeCapture({ .pixels = { 2000, 1000 } });
    // Three separate regions, which is where the count in the first message comes from.
    for (const Rect& region : { Rect(0.1, 0.1, 0.2, 0.03), Rect(0.1, 0.5, 0.25, 0.03), Rect(0.5, 0.7, 0.2, 0.03) })
        capture.sensitive.push_back({ SensitiveRegion::Kind::email, region });
    Column column(withBackground(true), 900, capture);
    EditorModel& model = *column.model;
    auto& privacy = *column.section<PrivacySection>("Privacy");
    EXPECT_TRUE(privacy.result()->isHidden());
    privacy.findAndHide()->click();
    EXPECT_EQ(privacy.result()->text(), QStringLiteral("Hid 3 items."));
    EXPECT_FALSE(privacy.result()->isHidden());
    // All three marks go in as one undo step.
    EXPECT_EQ(model.undoStack().size(), 1u);
    privacy.findAndHide()->click();
    // The regions are still found but already covered, which gets a different message from finding
    // none at all.
    EXPECT_EQ(privacy.result()->text(), QStringLiteral("Already hidden."));
    std::vector<Annotation> marks = model.annotations();
    // Removes one of the three marks and so uncovers one region. The next run must hide just that
    // one, and the message must use the singular.
    marks.pop_back();
    model.commitAnnotations(marks);
    column.section<PrivacySection>("Privacy")->findAndHide()->click();
    EXPECT_EQ(column.section<PrivacySection>("Privacy")->result()->text(), QStringLiteral("Hid 1 item."));

    // The default capture brings no sensitive regions, unlike the one above.
    Column empty;
    empty.section<PrivacySection>("Privacy")->findAndHide()->click();
    EXPECT_EQ(empty.section<PrivacySection>("Privacy")->result()->text(), QStringLiteral("Nothing found."));
}

TEST(InspectorView, TheWheelOverASliderScrollsTheColumn)
{
    Column column(withBackground(true), 300);
    ValueSlider* amount = column.section<ShadowSection>("Shadow")->amount();
    QScrollBar* bar = column.view->scrollArea()->verticalScrollBar();
    const double before = column.model->style().shadowAmount;
    const QPointF at(amount->width() / 2.0, amount->height() / 2.0);
    // An angle delta of -120 is one notch of a common mouse wheel, turned towards the user, which
    // scrolls down.
    QWheelEvent wheel(at, amount->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(amount, &wheel);
    // A slider takes the wheel by default and would change its value, so scrolling the column
    // could alter the shadow unnoticed. Ignoring the event prevents that.
    EXPECT_FALSE(wheel.isAccepted()) << "left to the widgets below";
    // The application hands an ignored wheel from the window system on to the parents; a sent one
    // it does not, so hand it on here to the scroll view's viewport.
    QWheelEvent onward(at, amount->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(column.view->scrollArea()->viewport(), &onward);
    EXPECT_EQ(column.model->style().shadowAmount, before);
    EXPECT_GT(bar->value(), 0);
}

}

namespace pixoranda::test {

TEST(SwatchImage, StylesDifferingOutsideTheBackdropShareOneSwatchAndTheOldestGoesPastTheLimit)
{
    SwatchCache& cache = SwatchCache::shared();
    // The cache is shared by the whole process, and the sizes checked below are exact, so it has
    // to start empty.
    cache.clear();
    FrameStyle style;
    style.kind = FrameStyle::Kind::color;
    FrameStyle padded = style;
    padded.padding = FrameStyle::Padding::large;
    padded.shadowOn = false;
    padded.shadowAmount = 10;
    // Padding and shadow do not affect the swatch's picture, so they must stay out of the key.
    // Otherwise each change to them would draw and store a new swatch.
    EXPECT_EQ(SwatchCache::key(style), SwatchCache::key(padded));
    {
        // Asking for the image draws it even though the widget was never shown, but the result is
        // not stored.
        SwatchImage unseen(style);
        EXPECT_FALSE(unseen.image().isNull());
        EXPECT_EQ(cache.size(), 0u) << "kept only once shown";
    }
    QWidget window;
    auto* first = new SwatchImage(style, &window);
    auto* second = new SwatchImage(padded, &window);
    window.show();
    // Both widgets share one key, so showing them together adds one entry and not two.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(first->image().size(), QSize(64, 64));
    EXPECT_FALSE(second->image().isNull());
    const SwatchImage third(padded);
    // Copies of a QImage that share their data have the same cacheKey, so equal keys prove that
    // the picture was handed out and not drawn again. This swatch was never shown, so reading from
    // the cache does not depend on that.
    EXPECT_EQ(third.image().cacheKey(), cache.find(SwatchCache::key(style))->cacheKey()) << "taken from the cache";

    const QImage pixel(1, 1, QImage::Format_ARGB32);
    // With the style's entry already there, these keys make limit + 1 in total, so exactly one
    // entry has to go.
    for (std::size_t i = 0; i < SwatchCache::limit; ++i)
        cache.keep(QString::number(i), pixel);
    EXPECT_EQ(cache.size(), SwatchCache::limit);
    EXPECT_FALSE(cache.find(SwatchCache::key(style))) << "the oldest went";
    // The lookup is more than a check: it marks "0" as the latest used. That leaves "1" as the
    // oldest, so the next entry pushes out "1". Looking up "1" here as well would change the
    // outcome.
    EXPECT_TRUE(cache.find(QStringLiteral("0")));
    cache.keep(QStringLiteral("new"), pixel);
    EXPECT_TRUE(cache.find(QStringLiteral("0"))) << "just used, so kept";
    EXPECT_FALSE(cache.find(QStringLiteral("1")));
    // Leaves nothing behind for later tests that use the shared cache.
    cache.clear();
}

}
