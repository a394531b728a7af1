/*
 * Shows and edits one device frame setting, which is either the selected picture layer's or the
 * screenshot's. The variant is fixed at construction and decides which model calls each handler
 * makes and which rows exist. Clicks on the switch and chips go to the model first, then refresh
 * reads the model back, so a choice the model turns down vanishes from the controls. shownDevice
 * is the common source for the switch, the chips and the phone card; the card is visible only
 * while the phone is the device shown.
 */
#include "inspector/DeviceFrameSection.h"

#include "controls/InfoButton.h"
#include "controls/InspectorCard.h"
#include "controls/InspectorLook.h"
#include "controls/TextLabel.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"
#include "inspector/DeviceChip.h"
#include "inspector/SegmentedPicker.h"
#include "render/ImageLayerStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

const QString screenshotInfo = QStringLiteral(
    "Places the screenshot on the device's screen, on top of your background. The screenshot fills the whole screen. iPhone takes tall "
    "phone screenshots (iPhone Mirroring, the iOS Simulator or a photo from your phone); iPad takes roughly 4:3 ones. The MacBook shows "
    "the camera notch on full-screen shots.");
const QString pictureInfo = QStringLiteral(
    "Places the selected picture on its own device, separately from the screenshot's. iPhone takes tall phone screenshots, iPad roughly "
    "4:3 ones, MacBook desktop ones. Click the screenshot or the background to set the screenshot's device instead.");
const QString statusBarExplanation = QStringLiteral(
    "Auto adds a status bar (9:41, signal, Wi-Fi, battery) and a home indicator to shots that aren't real iPhone screenshots, so they sit "
    "below the Dynamic Island like an app. Real iPhone screenshots fill the screen with their own status bar.");

// None when no image layer is selected, when the layer names no image, or when the store has no
// picture for that name.
std::optional<QImage> selectedPicture(const EditorModel& model)
{
    const std::optional<Annotation> layer = model.selectedImageLayer();
    if (!layer || !layer->imageID)
        return std::nullopt;
    return model.imageLayerStore().image(*layer->imageID);
}

// None means no selected layer or a layer without a style; callers treat both as having no device.
std::optional<ImageLayerStyle> selectedLayerStyle(const EditorModel& model)
{
    const std::optional<Annotation> layer = model.selectedImageLayer();
    return layer ? layer->imageStyle : std::nullopt;
}

// Makes a segment title from the mode's raw value by raising its first letter. The raw value needs
// at least one character, since title[0] is written without a check.
QString statusBarTitle(DeviceFrame::StatusBarMode mode)
{
    const std::string_view raw = rawValue(mode);
    QString title = QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    title[0] = title[0].toUpper();
    return title;
}

// Each segment's id is the mode's integer value. The chosen handler casts it back to the enum and
// refresh selects by the same number, so the three places must keep the same conversion.
SegmentedPicker* statusBarPicker(QWidget* parent)
{
    std::vector<SegmentedPicker::Segment> segments;
    for (const DeviceFrame::StatusBarMode mode : DeviceFrame::allStatusBarModes)
        segments.push_back({ int(mode), statusBarTitle(mode) });
    return new SegmentedPicker(QStringLiteral("Status bar"), segments, parent);
}

}

// Looks up the picture itself and not just the layer, so a selected layer whose picture is gone
// gets the screenshot variant.
DeviceFrameSection::Variant DeviceFrameSection::variantFor(const EditorModel& model)
{
    return selectedPicture(model) ? Variant::picture : Variant::screenshot;
}

// A picture that has gone since the section was made gives an empty size. The screenshot's crop is
// in fractions of the whole shot, and no crop counts as the full 0 to 1 square: a 1440 by 900
// point shot cropped to half its width and full height measures 720 by 900.
Size DeviceFrameSection::measuredShape(const EditorModel& model, Variant variant)
{
    if (variant == Variant::picture) {
        const std::optional<QImage> picture = selectedPicture(model);
        return picture ? Size { double(picture->width()), double(picture->height()) } : Size {};
    }
    const Size points = model.capture().pointSize();
    const Rect crop = model.crop().value_or(Rect(0, 0, 1, 1));
    return { points.width * crop.width(), points.height * crop.height() };
}

// Builds the widgets without reading the model's device state. The switch, the chips and the
// visibility of both cards match the model only after the first refresh.
DeviceFrameSection::DeviceFrameSection(EditorModel& model, Variant variant, QWidget* parent)
    : SectionView(parent)
    , m_model(model)
    , m_variant(variant)
    , m_switch(new ToggleSwitch(QStringLiteral("Device Frame"), this))
    , m_info(new InfoButton(variant == Variant::picture ? QStringLiteral("Device Frame for a picture") : QStringLiteral("Device Frame"),
          variant == Variant::picture ? pictureInfo : screenshotInfo, this))
    , m_deviceCard(new InspectorCard(6, this))
    , m_phoneCard(new InspectorCard(8, this))
{
    setObjectName(revealID());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(InspectorLook::symbolLabel(QStringLiteral("laptopcomputer"), 14, this));
    auto* title = new TextLabel(QStringLiteral("Device Frame"), this);
    title->setFont(InspectorLook::font(13, QFont::DemiBold));
    title->setWordWrap(false);
    header->addWidget(title);
    header->addWidget(m_info);
    if (variant == Variant::picture)
        header->addSpacing(4);
    header->addStretch(1);
    header->addWidget(m_switch);
    stack->addLayout(header);

    // m_hint stays null in the screenshot variant, so users of pictureHint must expect that.
    if (variant == Variant::picture) {
        m_hint = InspectorLook::hintLabel(QStringLiteral("For the selected picture. Click a device to put it on one."), this);
        stack->addWidget(m_hint);
    }

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const DeviceFrame::Kind kind : DeviceFrame::allKinds) {
        auto* chip = new DeviceChip(kind, m_deviceCard);
        // The enum value is the array index, and chip() looks up the same way. The kinds must
        // therefore run from 0 without gaps, or at() throws for the one outside.
        m_chips[std::size_t(kind)] = chip;
        chips->addWidget(chip, 1);
        // The chip does not check itself when clicked; chipClicked changes the model and the
        // following refresh marks the right one.
        connect(chip, &DeviceChip::clicked, this, [this, kind] { chipClicked(kind); });
    }
    m_deviceCard->stack()->setAlignment(Qt::AlignTop);
    m_deviceCard->stack()->addLayout(chips);
    stack->addWidget(m_deviceCard);

    buildPhoneCard();
    stack->addWidget(m_phoneCard);

    // Reacts to toggled, which also fires when code changes the switch; refresh blocks the signal
    // for that reason.
    connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        if (m_variant == Variant::picture)
            m_model.setLayerDeviceOn(on);
        else
            m_model.setDeviceOn(on);
        refresh(); // a refused switch returns to what the model holds
    });
}

// Fills the phone card and leaves its visibility to refresh. The picture variant gets the plain
// label and the picker; the screenshot variant adds the info button and the scroll row. m_variant
// must be set before this runs.
void DeviceFrameSection::buildPhoneCard()
{
    QVBoxLayout* card = m_phoneCard->stack();
    card->setContentsMargins(12, 8, 12, 8);
    card->setAlignment(Qt::AlignTop);
    auto* label = new TextLabel(QStringLiteral("Status bar"), m_phoneCard);
    label->setWordWrap(false);
    if (m_variant == Variant::picture) {
        card->addWidget(label);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(label);
        m_statusBarInfo = new InfoButton(QStringLiteral("Status bar"), statusBarExplanation, m_phoneCard);
        row->addWidget(m_statusBarInfo);
        row->addStretch(1);
        card->addLayout(row);
    }
    m_statusBar = statusBarPicker(m_phoneCard);
    card->addWidget(m_statusBar);
    connect(m_statusBar, &SegmentedPicker::chosen, this, [this](int id) {
        const auto mode = DeviceFrame::StatusBarMode(id);
        if (m_variant == Variant::picture)
            m_model.setLayerStatusBar(mode);
        else
            m_model.setStatusBarMode(mode);
    });
    // Stops before the scroll row for a picture, so m_scrollRow and m_scroll stay null there.
    // refresh tests m_scrollRow before it touches either.
    if (m_variant == Variant::picture)
        return;
    m_scrollRow = new QWidget(m_phoneCard);
    m_scrollRow->setToolTip(QStringLiteral("The shot is taller than the iPhone's screen: slide to show a lower part."));
    auto* row = new QHBoxLayout(m_scrollRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new TextLabel(QStringLiteral("Show"), m_scrollRow));
    m_scroll = new ValueSlider(0, 1, QStringLiteral("Show"), m_scrollRow);
    m_scroll->setToolTip(m_scrollRow->toolTip());
    row->addWidget(m_scroll, 1);
    card->addWidget(m_scrollRow);
    connect(m_scroll, &ValueSlider::moved, this, [this](double scroll) { m_model.setPhoneScroll(scroll); });
}

// None stands for "frame off" in both variants: a layer whose style has no device, or an editor
// whose device is switched off though it still holds a kind.
std::optional<DeviceFrame::Kind> DeviceFrameSection::shownDevice() const
{
    if (m_variant == Variant::picture) {
        const std::optional<ImageLayerStyle> style = selectedLayerStyle(m_model);
        return style ? style->device : std::nullopt;
    }
    return m_model.deviceOn() ? std::optional(m_model.deviceKind()) : std::nullopt;
}

// Falls back to automatic when the layer or its style is missing, so the picker has a mode to
// select.
DeviceFrame::StatusBarMode DeviceFrameSection::shownStatusBar() const
{
    if (m_variant == Variant::picture) {
        const std::optional<ImageLayerStyle> style = selectedLayerStyle(m_model);
        return style ? style->statusBarMode() : DeviceFrame::StatusBarMode::automatic;
    }
    return m_model.statusBarMode();
}

bool DeviceFrameSection::revealsOn() const { return shownDevice().has_value(); }

// For a picture, clicking the device it already has removes it: with the phone shown, a phone
// click sends none and a tablet click sends the tablet. For the screenshot the kind goes to the
// model as it is, and the model decides what a repeated click means.
void DeviceFrameSection::chipClicked(DeviceFrame::Kind kind)
{
    if (m_variant == Variant::picture)
        m_model.setLayerDevice(shownDevice() == kind ? std::nullopt : std::optional(kind));
    else
        m_model.chooseDevice(kind);
    refresh();
}

// Brings the controls in line with the model, from the switch down to the scroll slider. It only
// reads the model, so it can run after any change, including one the model refused.
void DeviceFrameSection::refresh()
{
    const std::optional<DeviceFrame::Kind> device = shownDevice();
    if (m_switch->isChecked() != device.has_value()) {
        // Without the blocker, setChecked would emit toggled, and its handler would write to the
        // model and call refresh again from inside this one.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(device.has_value());
    }
    // A picture keeps its chips in view even without a device, because clicking one is a way to
    // add it. The screenshot's chips appear only once its switch is on.
    m_deviceCard->setVisible(m_variant == Variant::picture || device);
    // isHidden tells only whether this card was hidden explicitly. isVisible would also be false
    // while a parent is not on screen yet, and the chips would then miss their state.
    if (!m_deviceCard->isHidden()) {
        const Size shape = measuredShape(m_model, m_variant);
        // An empty device equals no kind, so with the frame off all chips show as not chosen,
        // while their fit is still worked out.
        for (DeviceChip* chip : m_chips)
            chip->showState(device == chip->kind(), DeviceFrame::fits(chip->kind(), shape));
    }
    const bool phone = device == DeviceFrame::Kind::phone;
    m_phoneCard->setVisible(phone);
    // The picker and slider are left as they were while the card is hidden; the refresh that shows
    // the card again updates them first.
    if (!phone)
        return;
    m_statusBar->showSelected(int(shownStatusBar()));
    if (m_scrollRow) {
        // The row appears only while the model has something to scroll, and the slider is given a
        // value only then.
        const bool scrolls = m_model.canScrollPhone();
        m_scrollRow->setVisible(scrolls);
        if (scrolls)
            m_scroll->showValue(m_model.phoneScroll());
    }
}

}
