/*
 * Builds the four rows that edit a pop-out's look and keeps them in step with the mark. An edit
 * goes from the control's signal straight into a model setter, and the values come back through
 * refresh, which the Selection section calls with the selected mark. The block keeps nothing but
 * pointers to its controls.
 */
#include "inspector/PopOutBlock.h"

#include "controls/ToggleSwitch.h"
#include "controls/ValueSlider.h"
#include "editor/EditorModel.h"
#include "inspector/SelectionRows.h"
#include "inspector/SelectionValues.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pixoranda {

PopOutBlock::PopOutBlock(EditorModel& model, QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    // The scale is a factor that the text shows in percent, so 1.4 reads "140%". No text width is
    // given here, which leaves the text a minimum width instead of a fixed one.
    const SelectionRows::Slider size
        = SelectionRows::addSlider(*stack, QStringLiteral("Size"), 1, 1.4, QStringLiteral("Pop-out size"), std::nullopt, this);
    const SelectionRows::Slider corners = SelectionRows::addSlider(*stack, QStringLiteral("Corners"), 0, 40,
        QStringLiteral("Pop-out corner radius"), SelectionRows::cornerTextWidth, this);
    m_size = size.slider;
    m_sizeText = size.value;
    m_corners = corners.slider;
    m_cornersText = corners.value;
    m_shadow = SelectionRows::addSwitch(*stack, QStringLiteral("Shadow"), this);
    m_dimsRest = SelectionRows::addSwitch(*stack, QStringLiteral("Dim the rest"), this);
    // The lambdas hold the model by reference, so it must outlive this block. Passing `this` as
    // the context ends the connections with the block.
    connect(m_size, &ValueSlider::moved, this, [&model](double scale) { model.setPopOutScale(scale); });
    connect(m_corners, &ValueSlider::moved, this, [&model](double radius) { model.setPopOutCornerRadius(radius); });
    connect(m_shadow, &ToggleSwitch::clicked, this, [&model](bool on) { model.setPopOutShadow(on); });
    connect(m_dimsRest, &ToggleSwitch::clicked, this, [&model](bool on) { model.setPopOutDimsRest(on); });
}

void PopOutBlock::refresh(const Annotation& mark)
{
    // A mark that has no pop-out style of its own shows the values of a default PopOutStyle.
    const PopOutStyle style = SelectionValues::shownPopOut(mark);
    m_size->showValue(style.scale);
    m_sizeText->setText(SelectionValues::percentText(style.scale));
    m_corners->showValue(style.cornerRadius);
    m_cornersText->setText(SelectionValues::popOutCornerText(style.cornerRadius));
    SelectionRows::showOn(*m_shadow, style.shadow);
    SelectionRows::showOn(*m_dimsRest, style.dimsRest);
}

}
