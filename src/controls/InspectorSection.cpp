/*
 * Stacks a header over a card and keeps the opacity of both in step with the header's switch and
 * the section's own level. A flip of the switch, showOn() and setSectionOpacity() all lead to
 * applyOpacity(), which works the values out afresh instead of adjusting the old ones. Without a
 * switch the card is not dimmed on its own, though isOn() is false.
 */
#include "controls/InspectorSection.h"

#include "controls/InspectorCard.h"
#include "controls/ToggleSwitch.h"

#include <QGraphicsOpacityEffect>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

constexpr double dimmedCardOpacity = 0.45;

// An effect only while it dims: an opaque widget paints directly, without an offscreen pass.
void setOpacity(QWidget& widget, QGraphicsOpacityEffect*& effect, double opacity)
{
    if (opacity >= 1) {
        if (effect) {
            widget.setGraphicsEffect(nullptr); // deletes it
            // Cleared together with the effect, since a kept pointer would dangle at the next
            // dimming.
            effect = nullptr;
        }
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

}

InspectorSection::InspectorSection(const SectionHeader::Options& options, QWidget* parent)
    : QWidget(parent)
    , m_header(new SectionHeader(options, this))
    , m_card(new InspectorCard(10, this))
{
    setObjectName(options.title);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(m_header);
    stack->addWidget(m_card);
    if (ToggleSwitch* toggle = m_header->toggle()) {
        connect(toggle, &ToggleSwitch::toggled, this, [this](bool on) {
            applyOpacity();
            emit switchToggled(on);
        });
    }
    applyOpacity();
}

QVBoxLayout* InspectorSection::content() const { return m_card->stack(); }

void InspectorSection::showOn(bool on)
{
    ToggleSwitch* toggle = m_header->toggle();
    if (!toggle || toggle->isChecked() == on)
        return;
    // Blocking the signal keeps switchToggled for the user's flips, but it also skips the lambda
    // that dims the card, so applyOpacity() is called by hand below.
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(on);
    applyOpacity();
}

bool InspectorSection::isOn() const { return m_header->toggle() && m_header->toggle()->isChecked(); }

void InspectorSection::setSectionOpacity(double opacity)
{
    if (opacity == m_sectionOpacity)
        return;
    m_sectionOpacity = opacity;
    applyOpacity();
}

double InspectorSection::headerOpacity() const { return m_sectionOpacity; }

double InspectorSection::cardOpacity() const
{
    const bool dimmed = m_header->toggle() && !m_header->toggle()->isChecked();
    // With the section at 0.5 and the switch off, the card gets 0.5 × 0.45 = 0.225 while the
    // header stays at 0.5.
    return m_sectionOpacity * (dimmed ? dimmedCardOpacity : 1);
}

void InspectorSection::applyOpacity()
{
    setOpacity(*m_header, m_headerEffect, headerOpacity());
    setOpacity(*m_card, m_cardEffect, cardOpacity());
}

}
