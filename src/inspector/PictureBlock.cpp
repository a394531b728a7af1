/*
 * Shows a picture layer's style and sends edits of it to the model. The edit calls name no layer,
 * while refresh() takes the style from the mark it is given and the state of the order buttons
 * from the model. The mark passed in therefore has to be the model's selected layer, or the block
 * would show one picture and edit another. The constructor sets no values; they first appear with
 * refresh().
 */
#include "inspector/PictureBlock.h"

#include "controls/Divider.h"
#include "controls/IconButton.h"
#include "controls/InspectorLook.h"
#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"
#include "inspector/SelectionRows.h"
#include "inspector/SelectionValues.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pixoranda {

namespace {

IconButton* orderButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new IconButton(symbol, help, parent);
    button->setFixedSize(24, 22);
    button->setSymbolSize(14);
    return button;
}

}

PictureBlock::PictureBlock(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_replace(InspectorLook::smallButton(QStringLiteral("Replace Image…"), this))
    , m_backward(orderButton(QStringLiteral("square.2.layers.3d.bottom.filled"), QStringLiteral("Send backward"), this))
    , m_forward(orderButton(QStringLiteral("square.2.layers.3d.top.filled"), QStringLiteral("Bring forward"), this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    // The helper returns the slider together with its value label. Both are kept, because
    // refresh() sets the number's text separately from the slider's position.
    const SelectionRows::Slider corners = SelectionRows::addSlider(*stack, QStringLiteral("Corners"), 0, 60,
        QStringLiteral("Corners"), SelectionRows::cornerTextWidth, this);
    // The range starts at 0.1 rather than 0, so the slider cannot make the picture fully
    // transparent.
    const SelectionRows::Slider opacity
        = SelectionRows::addSlider(*stack, QStringLiteral("Opacity"), 0.1, 1, QStringLiteral("Opacity"), std::nullopt, this);
    m_corners = corners.slider;
    m_cornersText = corners.value;
    m_opacity = opacity.slider;
    m_opacityText = opacity.value;
    m_shadow = SelectionRows::addSwitch(*stack, QStringLiteral("Shadow"), this);
    m_border = SelectionRows::addSwitch(*stack, QStringLiteral("Border (in the colour above)"), this);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_replace);
    // The stretch keeps the replace button at the left and pushes the two order buttons to the
    // right edge.
    buttons->addStretch(1);
    buttons->addWidget(m_backward);
    buttons->addWidget(m_forward);
    stack->addLayout(buttons);
    stack->addWidget(makeHorizontalDivider(this));

    connect(m_corners, &ValueSlider::moved, this, [&model](double radius) { model.setLayerCornerRadius(radius); });
    connect(m_opacity, &ValueSlider::moved, this, [&model](double value) { model.setLayerOpacity(value); });
    // Qt emits clicked for the user's own click and not for setChecked(), so a switch set from
    // code does not write back to the model.
    connect(m_shadow, &ToggleSwitch::clicked, this, [&model](bool on) { model.setLayerShadow(on); });
    connect(m_border, &ToggleSwitch::clicked, this, [&model](bool on) { model.setLayerBorder(on); });
    connect(m_replace, &QPushButton::clicked, this, [&model] { model.chooseReplacementImage(); });
    // The sign gives the direction, -1 backward and +1 forward, and refresh() asks
    // canMoveSelectedLayer() about the same steps.
    connect(m_backward, &IconButton::clicked, this, [&model] { model.moveSelectedLayer(-1); });
    connect(m_forward, &IconButton::clicked, this, [&model] { model.moveSelectedLayer(+1); });
}

void PictureBlock::refresh(const Annotation& mark)
{
    const ImageLayerStyle style = SelectionValues::shownPicture(mark);
    m_corners->showValue(style.cornerRadius);
    m_cornersText->setText(SelectionValues::pictureCornerText(style.cornerRadius));
    m_opacity->showValue(style.opacity);
    m_opacityText->setText(SelectionValues::percentText(style.opacity));
    SelectionRows::showOn(*m_shadow, style.shadow);
    SelectionRows::showOn(*m_border, style.border);
    // Whether a step is possible is not part of the mark's style, so the model is asked on each
    // refresh. When it refuses -1, only "Send backward" is disabled.
    m_backward->setEnabled(m_model.canMoveSelectedLayer(-1));
    m_forward->setEnabled(m_model.canMoveSelectedLayer(+1));
}

}
