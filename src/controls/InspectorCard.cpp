#include "controls/InspectorCard.h"

#include <QPainter>

namespace pixoranda {

InspectorCard::InspectorCard(int spacing, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QVBoxLayout(this))
{
    m_stack->setContentsMargins(12, 10, 12, 10);
    m_stack->setSpacing(spacing);
}

void InspectorCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 10, 10);
}

}
