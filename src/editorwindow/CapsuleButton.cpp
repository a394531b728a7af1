/*
 * Draws a capsule button from a symbol and, unless it is compact, a title. The constructor fixes
 * the size from sizeHint, and paintEvent lays out symbol and title with the same padding and
 * spacing, so the two have to change together.
 */
#include "editorwindow/CapsuleButton.h"

#include "editorwindow/EditorAppearance.h"
#include "editorwindow/GlassCapsule.h"
#include "platform/SymbolIcons.h"

#include <QPainter>

namespace pixoranda {

namespace {

constexpr int capsuleHeight = 30;
constexpr int iconSide = 15;
constexpr int spacing = 6;

}

CapsuleButton::CapsuleButton(const QString& symbol, const QString& title, const QString& help, Look look, bool compact, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_look(look)
    , m_compact(compact)
{
    setText(title);
    setToolTip(help);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setFont(EditorAppearance::font(13, QFont::Medium));
    // Has to follow setText and setFont, since the width is measured from both. The size is fixed
    // once and does not follow a later change of title or font.
    setFixedSize(sizeHint());
}

QSize CapsuleButton::sizeHint() const
{
    // Compact, the width is 15 + 2 * 9 = 33; with a title 34 wide it is 15 + 6 + 34 + 2 * 13 = 81.
    const int label = iconSide + (m_compact ? 0 : spacing + fontMetrics().horizontalAdvance(text()));
    return QSize(label + 2 * horizontalPadding(), capsuleHeight);
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    QColor ink = EditorAppearance::labelColor();
    if (m_look == Look::accent) {
        QColor fill = EditorAppearance::accent();
        if (isDown())
            fill = fill.darker(115);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        ink = Qt::white;
    } else {
        GlassCapsule::paint(painter, capsule);
        // The glass has no fill colour to darken, so a press lays a faint black over it.
        if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 20));
            painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        }
    }
    const double x = horizontalPadding();
    SymbolIcons::paint(painter, QRectF(x, (capsuleHeight - iconSide) / 2.0, iconSide, iconSide), m_symbol, ink);
    if (m_compact)
        return;
    painter.setPen(ink);
    // The title starts at 13 + 15 + 6 = 34. The rectangle runs past the right edge, which does no
    // harm to left-aligned text that sizeHint made room for.
    painter.drawText(QRectF(x + iconSide + spacing, 0, width(), capsuleHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}
