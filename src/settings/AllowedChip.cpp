/*
 * Draws a fixed-size capsule holding a checkmark and an optional label. The constructor takes its
 * size from sizeHint, and paintEvent lays out from the same constants and font, so both have to
 * change together.
 */
#include "settings/AllowedChip.h"

#include "platform/SymbolIcons.h"
#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

constexpr double padding = 12;
constexpr double chipHeight = 30;
constexpr double checkmarkSide = 11;
constexpr double iconSpacing = 5;

QFont chipFont() { return brandFont(13, QFont::DemiBold); }

}

AllowedChip::AllowedChip(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(text);
    setFixedSize(sizeHint());
}

QSize AllowedChip::sizeHint() const
{
    // A label 60 wide gives 24 + 11 + 5 + 60 = 100. Without text the spacing goes too, leaving 35.
    // Rounding up keeps the last letter from being cut.
    const double label = m_text.isEmpty() ? 0 : iconSpacing + QFontMetricsF(chipFont()).horizontalAdvance(m_text);
    return { int(std::ceil(2 * padding + checkmarkSide + label)), int(chipHeight) };
}

void AllowedChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillPath(capsule(frame), withOpacity(brandYellow(), 0.28));
    strokeInside(painter, frame, frame.height() / 2, withOpacity(brandYellow(), 0.8), 1);
    const QRectF icon(padding, (frame.height() - checkmarkSide) / 2, checkmarkSide, checkmarkSide);
    SymbolIcons::paint(painter, icon, QStringLiteral("checkmark"), brandInk());
    if (m_text.isEmpty())
        return;
    painter.setFont(chipFont());
    painter.setPen(brandInk());
    // The text starts at 12 + 11 + 5 = 28. The box runs past the right edge, which does no harm to
    // left-aligned text.
    painter.drawText(QRectF(icon.right() + iconSpacing, 0, frame.width(), frame.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

}
