/*
 * Draws one format choice as a two-line tile. Availability is fixed at construction and sets the
 * caption, tooltip, enabled state and fading. Selection comes from outside through setSelected,
 * and painting uses that flag instead of the button's checked state, which a click toggles by
 * itself.
 */
#include "inspector/ExportFormatTile.h"

#include "controls/InspectorLook.h"
#include "inspector/ExportSheetValues.h"

#include <QPainter>
#include <QPainterPath>

namespace pixoranda {

namespace {

constexpr int tileHeight = 52;
constexpr int horizontalPadding = 10;
constexpr double cornerRadius = 9;

}

ExportFormatTile::ExportFormatTile(ExportFormat format, bool available, QWidget* parent)
    : QAbstractButton(parent)
    , m_format(format)
    , m_available(available)
{
    setText(ExportSheetValues::tileName(format));
    setAccessibleName(text());
    setAccessibleDescription(caption());
    setEnabled(available);
    // An unavailable tile has two texts: the short caption drawn on it and a tooltip specific to
    // the format.
    setToolTip(available ? caption() : ExportSheetValues::unavailableTooltip(format));
    // Screen readers hear the chosen tile as the checked one of the grid.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ExportFormatTile::caption() const
{
    return m_available ? help(m_format) : ExportSheetValues::unavailableCaption();
}

void ExportFormatTile::setSelected(bool selected)
{
    m_selected = selected;
    // Also after a click, which toggles a checkable button on its own.
    setChecked(selected);
    // Repaints even when the checked state was already right, since the drawing depends on
    // m_selected.
    update();
}

QSize ExportFormatTile::sizeHint() const
{
    return QSize(100, tileHeight);
}

// The tiny minimum width lets the grid squeeze its columns; the texts are elided to whatever width
// is left.
QSize ExportFormatTile::minimumSizeHint() const
{
    return QSize(10, tileHeight);
}

void ExportFormatTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_available)
        painter.setOpacity(0.45);

    const QColor accent = InspectorLook::accentColor();
    const double border = m_selected ? 2 : 0.5;
    // Insets by half the border, 1 px or 0.25 px, so the centred stroke is not cut off at the
    // widget's edge.
    const QRectF tile = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    QColor fill = m_selected ? accent : QColor(Qt::white);
    // Only the fill's copy of the accent is thinned to 8 %; border and name keep the full colour.
    if (m_selected)
        fill.setAlphaF(0.08);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(m_selected ? accent : QColor(0, 0, 0, 36), border));
    painter.drawPath(shape);

    const QFont nameFont = InspectorLook::font(13, QFont::DemiBold);
    const QFont captionFont = InspectorLook::font(11);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics captionMetrics(captionFont);
    const int textWidth = width() - 2 * horizontalPadding;
    // Both lines and their 2 px gap are centred together: text heights of 16 and 14 make 32, so in
    // a 52 px tile the name starts at 10 and the caption at 28.
    const int contentHeight = nameMetrics.height() + 2 + captionMetrics.height();
    const int top = (height() - contentHeight) / 2;

    painter.setFont(nameFont);
    painter.setPen(m_selected ? accent : InspectorLook::labelColor());
    painter.drawText(QRect(horizontalPadding, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    painter.setFont(captionFont);
    painter.setPen(InspectorLook::secondaryColor());
    painter.drawText(QRect(horizontalPadding, top + nameMetrics.height() + 2, textWidth, captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(caption(), Qt::ElideRight, textWidth));
}

}
