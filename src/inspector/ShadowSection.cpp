/*
 * Builds the Shadow section's controls and ties them to the model's frame style. The switch and
 * the slider both write the same way: copy the whole style, change one field, hand it back with
 * setStyle. refreshContent goes the other way, filling the slider, readout, hint and dimming from
 * the style.
 */
#include "inspector/ShadowSection.h"

#include "controls/InspectorLook.h"
#include "controls/Readout.h"
#include "controls/TextLabel.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pixoranda {

namespace {

ModelSection::Binding shadowSwitch()
{
    return { [](const EditorModel& model) { return model.style().shadowOn; },
        [](EditorModel& model, bool on) {
            FrameStyle style = model.style();
            style.shadowOn = on;
            model.setStyle(std::move(style));
        } };
}

constexpr double dimmedOpacity = 0.6;

}

ShadowSection::ShadowSection(EditorModel& model, QWidget* parent)
    : ModelSection(model, { QStringLiteral("Shadow"), QStringLiteral("square.on.square"), true, {} }, shadowSwitch(), parent)
    , m_amount(new ValueSlider(0, 100, QStringLiteral("Amount"), this))
    , m_readout(InspectorLook::readoutLabel(36, this))
    , m_hint(InspectorLook::hintLabel(QStringLiteral("Turn on Background to show a shadow."), this))
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new TextLabel(QStringLiteral("Amount"), this));
    row->addWidget(m_amount, 1);
    row->addWidget(m_readout);
    content()->addLayout(row);
    content()->addWidget(m_hint);
    // The style is read when the slider moves, not when it is connected, so changes made since to
    // its other fields survive the write.
    connect(m_amount, &ValueSlider::moved, this, [this](double amount) {
        FrameStyle style = this->model().style();
        style.shadowAmount = amount;
        this->model().setStyle(std::move(style));
    });
}

void ShadowSection::refreshContent()
{
    const FrameStyle& style = model().style();
    m_amount->showValue(style.shadowAmount);
    m_readout->setText(readoutText(truncatedReadout(style.shadowAmount), QStringLiteral("%")));
    // The hint and the dimming depend on the background alone. Switching the shadow off with the
    // background on leaves full opacity.
    m_hint->setVisible(!style.backgroundOn);
    section()->setSectionOpacity(style.backgroundOn ? 1 : dimmedOpacity);
}

}
