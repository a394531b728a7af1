/*
 * Paints a checkable symbol button whose checked state marks the current tool. The empty
 * nextCheckState() override stops a click from toggling it, so the mark moves when setSelected()
 * is called. The paint event lays down the capsule first, unless m_paintsCapsule is off, then the
 * symbol in the ink for that state.
 */
#include "editorwindow/ToolButton.h"

#include "controls/CapsuleShape.h"
#include "editorwindow/EditorAppearance.h"
#include "platform/SymbolIcons.h"

#include <QPainter>

namespace pixoranda {

ToolButton::ToolButton(const QString& symbol, const QString& label, const QString& letter, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setToolTip(letter.isEmpty() ? label : label + QStringLiteral("  ") + letter);
    setFixedSize(34, 30);
}

void ToolButton::setSelected(bool selected)
{
    if (isChecked() != selected)
        setChecked(selected);
}

void ToolButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void ToolButton::setFrameSize(QSize size) { setFixedSize(size); }

QColor ToolButton::ink(bool selected)
{
    if (selected)
        return Qt::white;
    QColor color = EditorAppearance::labelColor();
    // Multiplies the label colour's own alpha, so an already translucent colour gets fainter
    // still: 0.8 becomes 0.6.
    color.setAlphaF(0.75f * color.alphaF());
    return color;
}

void ToolButton::paintCapsule(QPainter& painter, const QRectF& frame, bool selected, bool down)
{
    // An idle, unselected button gets no background at all.
    if (!selected && !down)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = selected ? EditorAppearance::accent() : QColor(0, 0, 0, 20);
    if (selected && down)
        fill = fill.darker(115);
    painter.setBrush(fill);
    // Half the height as radius rounds the ends fully: 15 for a frame 30 points high.
    painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    painter.restore();
}

bool ToolButton::hitButton(const QPoint& position) const { return capsuleContains(rect(), position); }

void ToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_paintsCapsule)
        paintCapsule(painter, QRectF(rect()), isChecked(), isDown());
    const QRectF square(width() / 2.0 - symbolSide / 2.0, height() / 2.0 - symbolSide / 2.0, symbolSide, symbolSide);
    SymbolIcons::paint(painter, square, m_symbol, ink(isChecked()));
}

}
