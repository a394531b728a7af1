/*
 * Compares grabbed inspector sections with stored pictures: the background section with its
 * popover, and the device card. Each test builds a column, finds its section by title and lays it
 * out before grabbing where something has just been opened or switched on.
 */
#include "inspector/BackgroundSection.h"
#include "inspector/BackgroundsPanel.h"
#include "inspector/DeviceFrameSection.h"
#include "inspector/SwatchImage.h"
#include "support/ColumnFixture.h"
#include "support/GoldenImage.h"

#include <QTest>

namespace pixoranda::test {

TEST(InspectorSectionsGolden, AFreshBackgroundSectionAndTheGradientsPopover)
{
    // The swatch cache is shared by the whole process, so emptying it keeps earlier tests from
    // influencing this picture.
    SwatchCache::shared().clear();
    ColumnFixture column(makeCapture(), FrameStyle {});
    auto* section = column.section<BackgroundSection>(QStringLiteral("Background"));
    ASSERT_NE(section, nullptr);
    compareWithGolden(section->grab().toImage(), QStringLiteral("inspector-background.png"));

    section->showAllBackgrounds();
    ASSERT_NE(section->panel(), nullptr);
    ColumnFixture::layOut();
    compareWithGolden(section->panel()->grab().toImage(), QStringLiteral("inspector-background-gradients.png"));
}

TEST(InspectorSectionsGolden, TheDeviceCardOn16By10)
{
    // 1440 / 900 = 1.6, the 16:10 shape in the test's name.
    ColumnFixture column(shotOfPoints(1440, 900));
    column.model->setDeviceOn(true);
    ColumnFixture::layOut();
    auto* section = column.section<DeviceFrameSection>(QStringLiteral("Device Frame"));
    ASSERT_NE(section, nullptr);
    compareWithGolden(section->grab().toImage(), QStringLiteral("inspector-device-frame.png"));
}

}
