/*
 * Drives the Device Frame section of the inspector column over a real editor model, in both
 * directions: what the section shows for a shot and a selection, and what clicks on its chips,
 * switch and status bar write back. The section has two variants, one for the screenshot and one
 * for a selected picture layer, and a click must change only the state of the variant shown. The
 * tests build a ColumnFixture, reach the section by its title through one helper, and often find
 * it again after a change of device or selection instead of keeping the reference.
 */
#include "controls/IconButton.h"
#include "controls/InfoButton.h"
#include "controls/InspectorCard.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "inspector/DeviceChip.h"
#include "inspector/DeviceFrameSection.h"
#include "inspector/SegmentedPicker.h"
#include "model/DeviceFrameNotices.h"
#include "support/ColumnFixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace pixoranda::test {

namespace {

using Kind = DeviceFrame::Kind;
using Variant = DeviceFrameSection::Variant;

// One sentence for each kind. The tests expect it word for word as the notice after a click, as
// the tooltip and as the accessible description, so the three cannot drift apart.
QString mismatch(Kind kind) { return QString::fromUtf8(deviceMismatchSentence(kind)); }

// A picture layer of that pixel size, selected.
Annotation selectLayer(EditorModel& model, int width, int height)
{
    std::optional<Annotation> layer = model.addImageLayer(filledPicture(width, height));
    EXPECT_TRUE(layer);
    model.setSelectedID(layer->id);
    // A copy, good for its id. Later changes to the layer show only in the model, so the tests
    // read selectedImageLayer() again.
    return *layer;
}

// Looks the section up at each call. It throws because a fatal gtest assertion cannot be used in a
// function that returns a value, and there would be no section to refer to.
DeviceFrameSection& deviceSection(ColumnFixture& column)
{
    DeviceFrameSection* section = column.section<DeviceFrameSection>(QStringLiteral("Device Frame"));
    if (!section)
        throw std::runtime_error("no Device Frame section");
    return *section;
}

}

// Being selected is not enough for the picture variant: the mark must be an image layer and its
// picture must load. The last case has the right kind but an id with no picture behind it, so it
// falls back to the screenshot variant.
TEST(DeviceFrameSection, ThePictureVariantOnlyForASelectedLayerWhosePictureLoads)
{
    struct Case {
        const char* name;
        std::function<void(EditorModel&)> select;
        Variant variant;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "nothing", [](EditorModel&) {}, Variant::screenshot },
             { "a box", [](EditorModel& m) {
                  const Annotation mark = box(Rect(0.1, 0.1, 0.2, 0.2));
                  m.commitAnnotations({ mark });
                  m.setSelectedID(mark.id);
              },
                 Variant::screenshot },
             { "a picture layer", [](EditorModel& m) { selectLayer(m, 400, 300); }, Variant::picture },
             { "a picture layer whose file is gone", [](EditorModel& m) {
                  Annotation layer = Annotation::make(AnnotationKind::image, Rect(0.1, 0.1, 0.3, 0.3), AnnotationColor::red);
                  layer.imageID = QStringLiteral("0A1B2C3D-gone");
                  m.commitAnnotations({ layer });
                  m.setSelectedID(layer.id);
              },
                 Variant::screenshot },
         }) {
        ColumnFixture column;
        c.select(*column.model);
        DeviceFrameSection& section = deviceSection(column);
        EXPECT_EQ(section.variant(), c.variant) << c.name;
        // In the screenshot variant the hint does not exist at all, while the device card below
        // exists in both variants and is only hidden.
        EXPECT_EQ(section.pictureHint() != nullptr, c.variant == Variant::picture) << c.name;
        // The picture variant shows its chips even without a device; the screenshot's only while on.
        EXPECT_EQ(section.deviceCard()->isHidden(), c.variant == Variant::screenshot) << c.name;
    }
}

TEST(DeviceFrameSection, ChipsFadeForShapesTheyDoNotSuitAndStillAnswerWithTheirSentence)
{
    struct Case {
        const char* name;
        QSize points;
        std::optional<QSize> picture; // a selected layer of these pixels
        std::array<bool, 3> fits;     // laptop, phone, tablet
    };
    for (const Case& c : std::initializer_list<Case> {
             { "16:9", { 1600, 900 }, std::nullopt, { true, false, false } },
             { "16:10", { 1440, 900 }, std::nullopt, { true, false, true } },
             { "a tall phone", { 390, 844 }, std::nullopt, { false, true, false } },
             { "a 4:3 picture", { 1600, 900 }, QSize(1200, 900), { true, false, true } },
         }) {
        ColumnFixture column(shotOfPoints(c.points.width(), c.points.height()));
        EditorModel& model = *column.model;
        // The 4:3 case puts a 1200 × 900 picture on a 1600 × 900 shot. That shot alone would not
        // suit the tablet, so the expected tablet fit shows that the picture's shape decides. The
        // other cases switch the device on, as the screenshot's chips are hidden without one.
        if (c.picture)
            selectLayer(model, c.picture->width(), c.picture->height());
        else
            model.setDeviceOn(true);
        DeviceFrameSection& section = deviceSection(column);
        ASSERT_FALSE(section.deviceCard()->isHidden()) << c.name;
        for (const Kind kind : DeviceFrame::allKinds) {
            const DeviceChip* chip = section.chip(kind);
            // The kind's number is the index, so the laptop, phone, tablet order of the table has
            // to follow the enum's values.
            const bool fits = c.fits[std::size_t(kind)];
            EXPECT_EQ(chip->drawnOpacity(), fits ? 1.0 : 0.4) << c.name << " " << chip->accessibleName().toStdString();
            EXPECT_EQ(chip->toolTip(), fits ? DeviceChip::name(kind) : mismatch(kind)) << c.name;
            EXPECT_EQ(chip->accessibleName(), DeviceChip::name(kind));
            EXPECT_EQ(chip->accessibleDescription(), fits ? QString() : mismatch(kind)) << c.name;
            EXPECT_TRUE(chip->isEnabled()) << "an unfit chip still takes clicks";
        }
    }
}

// Four separate shots: a click on an unfit chip, a shot no device suits, a stored kind replaced by
// the laptop, and one replaced by the phone.
TEST(DeviceFrameSection, TheScreenshotsSwitchAndChipsPickWhatSuitsTheShot)
{
    {
        ColumnFixture column(shotOfPoints(1600, 900));
        EditorModel& model = *column.model;
        model.setDeviceOn(true);
        DeviceFrameSection& section = deviceSection(column);
        EXPECT_TRUE(section.chip(Kind::laptop)->isChecked());
        // Only the laptop suits 16:9. The click on the phone leaves a notice and changes neither
        // the model's kind nor the checked chip, because the check marks follow the model.
        section.chip(Kind::phone)->click();
        EXPECT_EQ(model.notice(), mismatch(Kind::phone));
        EXPECT_TRUE(model.deviceOn());
        EXPECT_EQ(model.deviceKind(), Kind::laptop) << "the MacBook frame stays";
        EXPECT_TRUE(section.chip(Kind::laptop)->isChecked());
        EXPECT_FALSE(section.chip(Kind::phone)->isChecked()) << "a click alone never checks a chip";
    }
    {
        // A square suits none of the three devices, so switching on is refused with a notice and
        // the switch falls back to the model's state.
        ColumnFixture column(shotOfPoints(800, 800));
        DeviceFrameSection& section = deviceSection(column);
        QTest::mouseClick(section.toggle(), Qt::LeftButton);
        EXPECT_EQ(column.model->notice(), EditorModel::noDeviceFitsNotice);
        EXPECT_FALSE(column.model->deviceOn());
        EXPECT_FALSE(section.toggle()->isChecked()) << "the switch turns itself off";
        EXPECT_TRUE(section.deviceCard()->isHidden());
    }
    {
        ColumnFixture column(shotOfPoints(1440, 900));
        // The stored phone does not suit this 16:10 shot, so switching on has to choose again.
        // Laptop and tablet both fit, and the laptop comes first; the tablet is then reached by
        // its own chip.
        column.model->setDeviceKind(Kind::phone);
        QTest::mouseClick(deviceSection(column).toggle(), Qt::LeftButton);
        EXPECT_TRUE(column.model->deviceOn());
        EXPECT_EQ(column.model->deviceKind(), Kind::laptop) << "wide enough for the laptop order";
        deviceSection(column).chip(Kind::tablet)->click();
        EXPECT_EQ(column.model->deviceKind(), Kind::tablet);
        EXPECT_TRUE(deviceSection(column).chip(Kind::tablet)->isChecked());
    }
    {
        ColumnFixture column(shotOfPoints(390, 844));
        // The stored tablet does not suit 390 × 844 either. The phone is the only fit, and its
        // card appears only once the switch has made it the device.
        column.model->setDeviceKind(Kind::tablet);
        DeviceFrameSection& section = deviceSection(column);
        EXPECT_TRUE(section.phoneCard()->isHidden());
        QTest::mouseClick(section.toggle(), Qt::LeftButton);
        EXPECT_EQ(column.model->deviceKind(), Kind::phone);
        EXPECT_FALSE(section.phoneCard()->isHidden());
    }
}

TEST(DeviceFrameSection, APicturesChipFramesItAndASecondClickUnframesIt)
{
    ColumnFixture column(shotOfPoints(1600, 900));
    EditorModel& model = *column.model;
    const Annotation layer = selectLayer(model, 1200, 900);
    DeviceFrameSection& section = deviceSection(column);
    ASSERT_EQ(section.variant(), Variant::picture);
    EXPECT_EQ(section.pictureHint()->text(), QStringLiteral("For the selected picture. Click a device to put it on one."));
    EXPECT_TRUE(section.infoButton()->button()->toolTip().startsWith(QStringLiteral("Places the selected picture on its own device")));
    // Taken after the layer was added, so that only the two chip clicks count below. Framing and
    // unframing are one undo step each, hence the plus two.
    const std::size_t undoBefore = model.undoStack().size();
    section.chip(Kind::tablet)->click();
    ASSERT_TRUE(model.selectedImageLayer());
    EXPECT_EQ(model.selectedImageLayer()->imageStyle->device, Kind::tablet);
    // The chip and the switch both mirror the layer's device here, so one click on the chip turns
    // both on and the second turns both off.
    EXPECT_TRUE(deviceSection(column).chip(Kind::tablet)->isChecked());
    EXPECT_TRUE(deviceSection(column).toggle()->isChecked());
    EXPECT_FALSE(model.deviceOn()) << "the screenshot's device stays as it was";
    deviceSection(column).chip(Kind::tablet)->click();
    EXPECT_EQ(model.selectedImageLayer()->imageStyle->device, std::nullopt);
    EXPECT_FALSE(deviceSection(column).toggle()->isChecked());
    EXPECT_EQ(model.undoStack().size(), undoBefore + 2);
    // The layer keeps its id through both clicks: it is edited in place, not replaced, and stays
    // selected.
    EXPECT_EQ(model.selectedImageLayer()->id, layer.id);
}

TEST(DeviceFrameSection, PhoneCardsOfBothVariantsAndTheShowRowExactlyWhileTheShotScrolls)
{
    // At a width of 390 points a height of 844 leaves nothing to scroll, and 2400 runs past the
    // phone's screen.
    for (const int height : { 844, 2400 }) {
        ColumnFixture column(shotOfPoints(390, height));
        EditorModel& model = *column.model;
        model.setDeviceOn(true);
        ASSERT_EQ(model.deviceKind(), Kind::phone);
        DeviceFrameSection& section = deviceSection(column);
        ASSERT_FALSE(section.phoneCard()->isHidden());
        ASSERT_NE(section.statusBarInfo(), nullptr);
        ASSERT_NE(section.scrollRow(), nullptr);
        // For the screenshot the row is present at both heights and is only hidden. That is why
        // its tooltip can be checked at both as well.
        EXPECT_EQ(section.scrollRow()->isHidden(), !model.canScrollPhone()) << height;
        EXPECT_EQ(model.canScrollPhone(), height > 844) << height;
        EXPECT_EQ(section.scroll()->toolTip(), QStringLiteral("The shot is taller than the iPhone's screen: slide to show a lower part."));

        // A status-bar change recentres a dragged shot.
        model.setShotOffset({ 12, -7 });
        // Segments are addressed by the number of their status bar mode, so their order has to
        // match the enum.
        section.statusBar()->segment(int(DeviceFrame::StatusBarMode::off))->click();
        EXPECT_EQ(model.statusBarMode(), DeviceFrame::StatusBarMode::off);
        EXPECT_EQ(model.shotOffset(), (Size { 0, 0 }));
        EXPECT_TRUE(section.statusBar()->segment(int(DeviceFrame::StatusBarMode::off))->isChecked());
    }

    ColumnFixture column(shotOfPoints(1600, 900));
    EditorModel& model = *column.model;
    // The picture is as tall as the scrolling shot above. The missing scroll row therefore comes
    // from the variant and not from the picture's height.
    selectLayer(model, 390, 2400);
    deviceSection(column).chip(Kind::phone)->click();
    DeviceFrameSection& section = deviceSection(column);
    ASSERT_EQ(section.variant(), Variant::picture);
    ASSERT_FALSE(section.phoneCard()->isHidden());
    EXPECT_EQ(section.scrollRow(), nullptr) << "no scroll row for a picture";
    EXPECT_EQ(section.statusBarInfo(), nullptr) << "no info button for a picture";
    EXPECT_TRUE(section.statusBar()->segment(int(DeviceFrame::StatusBarMode::automatic))->isChecked()) << "none shows Auto";
    // The click writes to the layer's own style. The model's mode, which belongs to the
    // screenshot, must still be automatic afterwards.
    section.statusBar()->segment(int(DeviceFrame::StatusBarMode::on))->click();
    EXPECT_EQ(model.selectedImageLayer()->imageStyle->statusBar, DeviceFrame::StatusBarMode::on);
    EXPECT_EQ(model.statusBarMode(), DeviceFrame::StatusBarMode::automatic) << "the screenshot's mode is its own";
}

TEST(DeviceFrameSection, SwitchingADeviceOnRevealsButSelectingAFramedLayerDoesNot)
{
    ColumnFixture column(shotOfPoints(1600, 900));
    EditorModel& model = *column.model;
    // Watches from the start and is never cleared, so the counts below add up through the test: 1,
    // 2, then 3.
    QSignalSpy asked(column.view, &InspectorView::revealRequested);
    // Counts only the requests that name this section, so a reveal of another one does not disturb
    // the numbers.
    const auto revealed = [&] {
        int count = 0;
        for (const QList<QVariant>& call : asked)
            count += call.at(0).toString() == QStringLiteral("Device Frame");
        return count;
    };
    QTest::mouseClick(deviceSection(column).toggle(), Qt::LeftButton);
    ASSERT_TRUE(model.deviceOn());
    EXPECT_EQ(revealed(), 1);

    const Annotation framed = selectLayer(model, 1200, 900);
    deviceSection(column).chip(Kind::tablet)->click();
    EXPECT_EQ(revealed(), 2) << "the picture's device switched on";
    // A second layer without a device. Adding it moves the selection away, so that going back to
    // the framed one is a real change of selection that turns the switch on without a click.
    const Annotation plain = selectLayer(model, 1200, 900);
    model.setSelectedID(framed.id);
    EXPECT_EQ(deviceSection(column).variant(), Variant::picture);
    EXPECT_TRUE(deviceSection(column).toggle()->isChecked());
    model.setSelectedID(std::nullopt);
    EXPECT_EQ(revealed(), 2) << "selecting what is already framed reveals nothing";
    model.setSelectedID(plain.id);
    QTest::mouseClick(deviceSection(column).toggle(), Qt::LeftButton);
    // A 4:3 picture suits laptop and tablet, and the switch takes the laptop first, as it does for
    // a screenshot.
    EXPECT_EQ(model.selectedImageLayer()->imageStyle->device, Kind::laptop);
    EXPECT_EQ(revealed(), 3);
}

}
