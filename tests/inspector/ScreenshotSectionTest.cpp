/*
 * Checks the Screenshot section of the inspector column against a live model. Each test builds a
 * shown window with a column over a model whose shot is selected, changes the model or works a
 * control, and then reads both the section's widgets and the model. The signals run synchronously,
 * so results are read straight after each change without spinning the event loop. Showing a value
 * must leave the stored one exact, and the unset shot size stands for full size.
 */
#include "controls/ValueSlider.h"
#include "inspector/InspectorView.h"
#include "inspector/ScreenshotSection.h"
#include "support/EditorFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pixoranda::test {

namespace {

// The column over a model whose shot is selected, so the Screenshot section is in it.
struct ShotColumn {
    explicit ShotColumn(std::optional<double> shotSize = std::nullopt)
    {
        FrameStyle style = withBackground(true);
        style.shotSize = shotSize;
        model = fixture.makeModel(makeCapture(), style);
        model->setShotSelected(true);
        view = new InspectorView(*model, &window);
        window.resize(InspectorView::width, 900);
        view->setGeometry(0, 0, InspectorView::width, 900);
        window.show();
        QCoreApplication::processEvents();
    }
    // Looks the section up by its id on each call instead of caching it, so a test that calls it
    // again after a model change reads the section that is in the column now.
    ScreenshotSection& section()
    {
        auto* found = dynamic_cast<ScreenshotSection*>(view->section(QStringLiteral("Screenshot")));
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window takes its child view down while the model the view refers to is still alive.
    EditorFixture fixture;
    std::unique_ptr<EditorModel> model;
    QWidget window;
    InspectorView* view;
};

}

TEST(ScreenshotSection, PositionAndCentreFollowTheOffset)
{
    ShotColumn column;
    EditorModel& model = *column.model;
    EXPECT_EQ(column.section().position()->text(), QStringLiteral("Centred"));
    EXPECT_FALSE(column.section().centre()->isEnabled());

    model.setShotOffset(Size { 12.5, -3.4 });
    EXPECT_EQ(column.section().position()->text(), QStringLiteral("13, -3 pt"));
    EXPECT_EQ(model.shotOffset(), (Size { 12.5, -3.4 })) << "shown rounded, kept exact";
    ASSERT_TRUE(column.section().centre()->isEnabled());

    // Made after the offset was set above, so it counts just the signals that the click causes.
    QSignalSpy changes(&model, &EditorModel::changed);
    column.section().centre()->click();
    EXPECT_EQ(model.shotOffset(), Size {});
    EXPECT_EQ(column.section().position()->text(), QStringLiteral("Centred"));
    EXPECT_FALSE(column.section().centre()->isEnabled());
    EXPECT_GE(changes.size(), 1);
}

TEST(ScreenshotSection, SizeSliderPercentAndFullSize)
{
    struct Case {
        std::optional<double> stored;
        int sliderValue;
        const char* percent;
        bool fullSize;
    };
    // The slider covers 0.25 to 1, so 0.5 sits at (0.5 - 0.25) / 0.75 = 1/3 of its steps. A stored
    // 0.2 is shown as 25% at position 0, yet the model must still hold 0.2 afterwards.
    for (const auto& [stored, sliderValue, percent, fullSize] : std::initializer_list<Case> {
             { std::nullopt, ValueSlider::steps, "100%", false },
             { 0.5, ValueSlider::steps / 3, "50%", true },
             { 0.2, 0, "25%", true },
         }) {
        ShotColumn column(stored);
        ScreenshotSection& section = column.section();
        EXPECT_EQ(section.size()->value(), sliderValue) << percent;
        EXPECT_EQ(section.percent()->text(), QString::fromUtf8(percent));
        EXPECT_EQ(section.fullSize()->isEnabled(), fullSize) << percent;
        EXPECT_EQ(column.model->style().shotSize, stored) << "showing a value writes nothing back";
    }

    ShotColumn column(0.5);
    EXPECT_EQ(column.section().size()->toolTip(), QStringLiteral("Make the screenshot smaller on the background, for more space around it"));
    column.section().fullSize()->click();
    EXPECT_FALSE(column.model->style().shotSize);
    EXPECT_EQ(column.section().percent()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(column.section().fullSize()->isEnabled());
}

TEST(ScreenshotSection, TheSliderWritesEveryMoveAndItsRightEndStoresNoSize)
{
    ShotColumn column;
    EditorModel& model = *column.model;
    ValueSlider* slider = column.section().size();
    QSignalSpy changes(&model, &EditorModel::changed);
    slider->setSliderPosition(ValueSlider::steps / 3); // 0.5
    ASSERT_TRUE(model.style().shotSize);
    EXPECT_NEAR(*model.style().shotSize, 0.5, 1e-3);
    EXPECT_EQ(column.section().percent()->text(), QStringLiteral("50%"));
    // Comparing pointers shows that the slider being moved is still the one in the column; a
    // section rebuilt on each write would drop it in the middle of a drag.
    EXPECT_EQ(column.section().size(), slider) << "a value change rebuilds nothing";
    const qsizetype afterOneMove = changes.size();
    EXPECT_GE(afterOneMove, 1);

    // 0.996 of the full size: near enough to count as full size.
    slider->setSliderPosition(int(std::lround((0.996 - 0.25) / 0.75 * ValueSlider::steps)));
    EXPECT_FALSE(model.style().shotSize);
    EXPECT_EQ(column.section().percent()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(column.section().fullSize()->isEnabled());
}

TEST(ScreenshotSection, ResetTiltIsThereOnlyWhileTiltedAndKeepsTheTiltOn)
{
    ShotColumn column;
    EditorModel& model = *column.model;
    EXPECT_TRUE(column.section().resetTilt()->isHidden());
    // Starts from the model's own mockup and changes three fields. The reset then has to bring
    // back perspective 40 and rotation 0, along with tilt 12 and angle -18, while leaving the
    // mockup switched on.
    Mockup3D tilted = model.mockup();
    tilted.on = true;
    tilted.perspective = 80;
    tilted.rotateZ = 7;
    model.setMockup(tilted);
    ASSERT_FALSE(column.section().resetTilt()->isHidden());
    column.section().resetTilt()->click();
    EXPECT_TRUE(model.mockup().on);
    EXPECT_EQ(model.mockup().perspective, 40);
    EXPECT_EQ(model.mockup().tiltX, 12);
    EXPECT_EQ(model.mockup().angleY, -18);
    EXPECT_EQ(model.mockup().rotateZ, 0);
    // Taken again from the model after the reset, so that switching off is the one change made
    // here.
    tilted = model.mockup();
    tilted.on = false;
    model.setMockup(tilted);
    EXPECT_TRUE(column.section().resetTilt()->isHidden());
}

}
