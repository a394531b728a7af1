/*
 * Shows a copy state as a symbol and, unless compact, words beside it. One stored state drives the
 * widget: setState records it and refreshes the tooltip, the accessible name, the size hint and
 * the pixels. The static lookups turn a state into words, symbol and colour, and sizeHint and
 * paintEvent both read them together with the same icon side and spacing, so measuring and
 * painting have to change together.
 */
#include "editorwindow/CopyStatus.h"

#include "editorwindow/EditorAppearance.h"
#include "platform/SymbolIcons.h"

#include <QFontMetrics>
#include <QPainter>

namespace pixoranda {

namespace {

constexpr int iconSide = 14;
constexpr int spacing = 4;

}

CopyStatus::CopyStatus(bool compact, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
{
    setFont(EditorAppearance::font(12));
    setState(EditorModel::CopyState::idle);
}

QString CopyStatus::text(EditorModel::CopyState state)
{
    switch (state) {
    case EditorModel::CopyState::idle: return QStringLiteral("On clipboard");
    case EditorModel::CopyState::copied: return QStringLiteral("Copied");
    case EditorModel::CopyState::failed: return QStringLiteral("Couldn't copy");
    case EditorModel::CopyState::saving: return QStringLiteral("Saving…");
    case EditorModel::CopyState::saved: return QStringLiteral("Saved");
    }
    // Reached only by a value that matches no case; without a default label a compiler can still
    // warn about an unhandled state.
    return {};
}

QString CopyStatus::symbol(EditorModel::CopyState state)
{
    if (state == EditorModel::CopyState::saving)
        return QStringLiteral("square.and.arrow.down");
    return state == EditorModel::CopyState::failed ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle");
}

QColor CopyStatus::color(EditorModel::CopyState state)
{
    if (state == EditorModel::CopyState::saving)
        return QColor(60, 60, 67, 153);
    return state == EditorModel::CopyState::failed ? QColor(255, 149, 0) : QColor(36, 138, 61);
}

void CopyStatus::setState(EditorModel::CopyState state)
{
    m_state = state;
    setToolTip(text(state));
    setAccessibleName(text(state));
    // The words differ in width from state to state, so a layout has to ask for the hint again; a
    // repaint alone would keep the old width.
    updateGeometry();
    update();
}

QSize CopyStatus::sizeHint() const
{
    // Words 60 pixels wide give 14 + 4 + 60 = 78 in full, and 14 when compact.
    const int textWidth = m_compact ? 0 : spacing + fontMetrics().horizontalAdvance(text(m_state));
    return QSize(iconSide + textWidth, std::max(iconSide, fontMetrics().height()));
}

void CopyStatus::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor ink = color(m_state);
    SymbolIcons::paint(painter, QRectF(0, (height() - iconSide) / 2.0, iconSide, iconSide), symbol(m_state), ink);
    if (m_compact)
        return;
    painter.setPen(ink);
    painter.drawText(QRectF(iconSide + spacing, 0, width() - iconSide - spacing, height()), Qt::AlignVCenter | Qt::AlignLeft,
        text(m_state));
}

}
