/*
 * Lays out a title and angle readout above a row of turn buttons and a slider, and turns each
 * click or slider move into a request for an absolute angle. The stored angle and the readout
 * change only in showAngle, so each 15° turn counts from the angle last shown, not from the one
 * last requested.
 */
#include "controls/RotateControls.h"

#include "controls/IconButton.h"
#include "controls/InspectorLook.h"
#include "controls/Readout.h"
#include "controls/TextLabel.h"
#include "controls/ValueSlider.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pixoranda {

namespace {

IconButton* smallButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new IconButton(symbol, help, parent);
    button->setFixedSize(22, 22);
    button->setSymbolSize(14);
    return button;
}

}

RotateControls::RotateControls(double angle, QWidget* parent)
    : QWidget(parent)
    , m_readout(new TextLabel(this))
    , m_left(smallButton(QStringLiteral("rotate.left"), QStringLiteral("Turn 15° left"), this))
    , m_slider(new ValueSlider(-180, 180, QStringLiteral("Rotate"), this))
    , m_right(smallButton(QStringLiteral("rotate.right"), QStringLiteral("Turn 15° right"), this))
    , m_straighten(smallButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Straighten"), this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(new TextLabel(QStringLiteral("Rotate"), this));
    top->addStretch(1);
    m_readout->setFont(InspectorLook::readoutFont(13));
    InspectorLook::setTextColor(*m_readout, InspectorLook::secondaryColor());
    top->addWidget(m_readout);
    stack->addLayout(top);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_left);
    row->addWidget(m_slider, 1);
    row->addWidget(m_right);
    row->addWidget(m_straighten);
    stack->addLayout(row);
    stack->addWidget(InspectorLook::hintLabel(QStringLiteral("Or drag the round handle above it; hold Shift for 15° steps."), this));

    // Reads m_angle at the moment of the click. The sum is not wrapped here: at 170 a right turn
    // requests 185, so whoever handles the signal must accept angles beyond the slider's ±180.
    connect(m_left, &IconButton::clicked, this, [this] { emit rotationRequested(m_angle - 15); });
    connect(m_right, &IconButton::clicked, this, [this] { emit rotationRequested(m_angle + 15); });
    connect(m_straighten, &IconButton::clicked, this, [this] { emit rotationRequested(0); });
    connect(m_slider, &ValueSlider::moved, this, &RotateControls::rotationRequested);
    // Fills the readout, the knob and the Straighten button in one go. The slider does not report
    // values set this way, so construction requests no rotation.
    showAngle(angle);
}

void RotateControls::showAngle(double angle)
{
    m_angle = angle;
    m_readout->setText(readoutText(roundedReadout(angle), QStringLiteral("°")));
    m_slider->showValue(angle);
    // Compares the exact angle, not the rounded readout: at 0.3 the readout says 0° and the button
    // still works.
    m_straighten->setEnabled(angle != 0);
}

}
