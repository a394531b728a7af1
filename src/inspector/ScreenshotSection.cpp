/*
 * Shows where the selected shot sits on its background and how large it is, with buttons that undo
 * each change. The constructor lays out the rows and ties every control to one model call.
 * refreshContent then reads offset, size and tilt from the model and passes them through
 * ScreenshotSectionValues, which decides the texts and which buttons are enabled. The section
 * stores none of these values itself.
 */
#include "inspector/ScreenshotSection.h"

#include "controls/InspectorLook.h"
#include "controls/TextLabel.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"
#include "inspector/ScreenshotSectionValues.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace pixoranda {

// The slider runs from smallestShotSize to 1, the same limits shownShotSize clamps to, so the
// value shown always fits its range. The two have to change together.
ScreenshotSection::ScreenshotSection(EditorModel& model, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Screenshot"), QStringLiteral("photo.on.rectangle"), false, {} }, std::nullopt, parent)
    , m_position(new TextLabel(this))
    , m_size(new ValueSlider(ScreenshotSectionValues::smallestShotSize, 1, QStringLiteral("Size"), this))
    , m_percent(InspectorLook::readoutLabel(38, this))
    , m_centre(InspectorLook::smallButton(QStringLiteral("Centre"), this))
    , m_fullSize(InspectorLook::smallButton(QStringLiteral("Full size"), this))
    , m_resetTilt(InspectorLook::smallButton(QStringLiteral("Reset 3D"), this))
{
    auto* positionRow = new QHBoxLayout;
    positionRow->addWidget(new TextLabel(QStringLiteral("Position"), this));
    positionRow->addStretch(1);
    m_position->setFont(InspectorLook::readoutFont(12));
    InspectorLook::setTextColor(*m_position, InspectorLook::secondaryColor());
    positionRow->addWidget(m_position);
    content()->addLayout(positionRow);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    sizeRow->addWidget(new TextLabel(QStringLiteral("Size"), this));
    m_size->setToolTip(QStringLiteral("Make the screenshot smaller on the background, for more space around it"));
    // The stretch factor gives the slider the width left over by the label and the percent.
    sizeRow->addWidget(m_size, 1);
    InspectorLook::setTextColor(*m_percent, InspectorLook::secondaryColor());
    sizeRow->addWidget(m_percent);
    content()->addLayout(sizeRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton* button : { m_centre, m_fullSize, m_resetTilt })
        buttons->addWidget(button);
    // The trailing stretch keeps the buttons together at the leading edge, also while the tilt
    // button is hidden.
    buttons->addStretch(1);
    content()->addLayout(buttons);
    content()->addWidget(InspectorLook::hintLabel(QStringLiteral("Drag it to move it on the background. Esc deselects."), this));

    connect(m_size, &ValueSlider::moved, this, [this](double fraction) { this->model().setShotSize(fraction); });
    connect(m_centre, &QPushButton::clicked, this, [this] { this->model().recenterShot(); });
    // Full size goes through the same setter as the slider, with 1 as the whole size.
    connect(m_fullSize, &QPushButton::clicked, this, [this] { this->model().setShotSize(1); });
    connect(m_resetTilt, &QPushButton::clicked, this, [this] { this->model().resetMockup(); });
}

// With an offset of 12.6, -3 and a stored size of 0.5, the rows read "13, -3 pt" and "50%", and
// both Centre and Full size are enabled. With no offset and no stored size they read "Centred" and
// "100%", and both are disabled.
void ScreenshotSection::refreshContent()
{
    using namespace ScreenshotSectionValues;
    const Size& offset = model().shotOffset();
    const std::optional<double>& stored = model().style().shotSize;
    // The slider and the percent share this clamped value, while Full size is judged by the stored
    // one.
    const double shown = shownShotSize(stored);
    m_position->setText(positionText(offset));
    m_size->showValue(shown);
    m_percent->setText(percentText(shown));
    m_centre->setEnabled(canRecentre(offset));
    m_fullSize->setEnabled(canRestoreFullSize(stored));
    m_resetTilt->setVisible(model().mockup().on);
}

}
