/*
 * Pairs a small symbol button with an explanation that toggle() shows in a popover. The popover
 * deletes itself when closed and the guarded pointer then reads null, so that pointer alone tells
 * whether one is open, and the next click builds a new one.
 */
#include "controls/InfoButton.h"

#include "controls/IconButton.h"
#include "controls/InspectorLook.h"
#include "controls/Popover.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pixoranda {

InfoButton::InfoButton(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_button(new IconButton(QStringLiteral("info.circle"), QStringLiteral("About ") + title, this))
{
    // Replaces the tooltip made from the help text; the accessible name stays "About" plus the
    // title.
    m_button->setToolTip(text);
    m_button->setFixedSize(16, 16);
    m_button->setSymbolSize(12);
    m_button->setColor(InspectorLook::secondaryColor());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    connect(m_button, &IconButton::clicked, this, &InfoButton::toggle);
}

void InfoButton::toggle()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    // Made without a parent: the popover's layout adopts it, so it is destroyed with the popover.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* label = new QLabel(m_text, content);
    label->setFont(InspectorLook::font(12));
    label->setWordWrap(true);
    label->setFixedWidth(260);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(label);
    m_popover = new Popover(content, *m_button);
    m_popover->present();
}

}
