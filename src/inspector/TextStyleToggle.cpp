/*
 * Draws a checkable symbol button by hand and lets its owner set its state without a report. A
 * click flips the check state through QAbstractButton and sends its signals; showOn changes the
 * same state with them blocked. Painting reads only the checked and pressed states.
 */
#include "inspector/TextStyleToggle.h"

#include "platform/SymbolIcons.h"

#include <QPainter>
#include <QSignalBlocker>

namespace pixoranda {

namespace {

constexpr double cornerRadius = 5;
constexpr double symbolSide = 12;
const QColor accent(0, 122, 255);
const QColor offFill(0, 0, 0, 15);     // black at 6 %
const QColor primary(0, 0, 0, 217);

}

TextStyleToggle::TextStyleToggle(const QString& symbol, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setCheckable(true);
    setToolTip(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void TextStyleToggle::showOn(bool on)
{
    if (isChecked() == on)
        return;
    // setChecked emits toggled, which a listener would take for the user's click. The repaint
    // isn't a signal, so the new state still shows.
    const QSignalBlocker blocker(this);
    setChecked(on);
}

void TextStyleToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = isChecked() ? accent : offFill;
    // While pressed, the old state's colour darkens; the state itself flips on release.
    if (isDown())
        fill = isChecked() ? accent.darker(115) : QColor(0, 0, 0, 30);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    const QRectF square(width() / 2.0 - symbolSide / 2, height() / 2.0 - symbolSide / 2, symbolSide, symbolSide);
    SymbolIcons::paint(painter, square, m_symbol, isChecked() ? QColor(Qt::white) : primary);
}

}
