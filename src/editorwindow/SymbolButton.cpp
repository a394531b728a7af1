/*
 * Shows a symbol as a fixed-size button that takes no keyboard focus, painting it more opaque
 * while held down.
 */
#include "editorwindow/SymbolButton.h"

#include "platform/SymbolIcons.h"

#include <QPainter>

namespace pixoranda {

SymbolButton::SymbolButton(const QString& symbol, int side, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_color(color)
{
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = m_color;
    // An alpha of 0.5 becomes 0.8; the cap keeps a stronger colour within the valid range.
    if (isDown())
        color.setAlphaF(std::min(1.0, color.alphaF() * 1.6));
    SymbolIcons::paint(painter, QRectF(rect()), m_symbol, color);
}

}
