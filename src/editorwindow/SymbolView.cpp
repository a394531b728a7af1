/*
 * Paints a symbol across the whole of a fixed square widget, using just the values given to the
 * constructor.
 */
#include "editorwindow/SymbolView.h"

#include "platform/SymbolIcons.h"

#include <QPainter>

namespace pixoranda {

SymbolView::SymbolView(const QString& symbol, int side, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_color(color)
{
    setFixedSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    SymbolIcons::paint(painter, QRectF(rect()), m_symbol, m_color);
}

}
