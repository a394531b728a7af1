#include "controls/IconButton.h"

#include "controls/CapsuleShape.h"
#include "platform/SymbolIcons.h"

#include <QPainter>

namespace pixoranda {

IconButton::IconButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void IconButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void IconButton::setSymbolSize(int side)
{
    m_symbolSide = side;
    update();
}

void IconButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

bool IconButton::hitButton(const QPoint& position) const { return capsuleContains(rect(), position); }

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 20));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QColor color = m_color;
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.3f);
    const QRectF square(QPointF(width() / 2.0 - m_symbolSide / 2.0, height() / 2.0 - m_symbolSide / 2.0), QSizeF(m_symbolSide, m_symbolSide));
    SymbolIcons::paint(painter, square, m_symbol, color);
}

}
