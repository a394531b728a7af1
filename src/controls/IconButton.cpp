/*
 * Paints one symbol as a button or as a picture, with the look fixed at construction deciding
 * focus, size, hit area and drawing. The setters store a value and ask for a repaint without
 * resizing the widget. paintEvent() hands the symbol and a possibly adjusted colour to
 * SymbolIcons, and the still look also registers an accessibility factory.
 */
#include "controls/IconButton.h"

#include "controls/CapsuleShape.h"
#include "platform/SymbolIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace pixoranda {

namespace {

// A still symbol is a button underneath, but tells assistive tools it is a picture.
QAccessibleInterface* stillSymbolAccessible(const QString& className, QObject* object)
{
    // Qt offers class names to the factory; null for anything but a still IconButton lets Qt go on
    // to its usual interface.
    if (className != QLatin1String(IconButton::staticMetaObject.className()))
        return nullptr;
    auto* symbol = qobject_cast<IconButton*>(object);
    if (!symbol || symbol->look() != IconButton::Look::still)
        return nullptr;
    return new QAccessibleWidget(symbol, QAccessible::Graphic);
}

}

IconButton::IconButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

IconButton::IconButton(Look look, const QString& symbol, int side, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
    , m_symbol(symbol)
    , m_symbolSide(side)
    , m_color(color)
{
    if (look == Look::capsule) {
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(sizeHint());
        return;
    }
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    if (look == Look::bare) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    // The static's initialiser runs once per process, at the first still symbol, so later ones add
    // no registration.
    static const bool accessibleAsGraphic = [] {
        QAccessible::installFactory(stillSymbolAccessible);
        return true;
    }();
    (void)accessibleAsGraphic;
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize IconButton::sizeHint() const
{
    return m_look == Look::capsule ? QSize(30, 26) : QSize(m_symbolSide, m_symbolSide);
}

void IconButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void IconButton::setSymbolSize(int side)
{
    // Bare and still symbols fill the widget's rect, so this size affects the drawing only in the
    // capsule look.
    m_symbolSide = side;
    update();
}

void IconButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

bool IconButton::hitButton(const QPoint& position) const
{
    if (m_look == Look::capsule)
        return capsuleContains(rect(), position);
    return QAbstractButton::hitButton(position);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = m_color;
    if (m_look != Look::capsule) {
        // Raising the alpha darkens a translucent colour: 0.6 becomes 0.96, and anything above
        // 0.625 is capped at 1.
        if (m_look == Look::bare && isDown())
            color.setAlphaF(std::min(1.0, color.alphaF() * 1.6));
        SymbolIcons::paint(painter, QRectF(rect()), m_symbol, color);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 20));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.3f);
    // Centred by halves: a 15 point symbol in 30 × 26 starts at 7.5, 5.5.
    const QRectF square(QPointF(width() / 2.0 - m_symbolSide / 2.0, height() / 2.0 - m_symbolSide / 2.0), QSizeF(m_symbolSide, m_symbolSide));
    SymbolIcons::paint(painter, square, m_symbol, color);
}

}
