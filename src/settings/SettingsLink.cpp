/*
 * Draws a text button by hand: the title on its baseline and a one-unit yellow bar as the
 * underline. Both sizeHint and paintEvent measure with the widget's font, which the constructor
 * sets.
 */
#include "settings/SettingsLink.h"

#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pixoranda {

SettingsLink::SettingsLink(const QString& title, double fontSize, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setText(title);
    setFont(brandFont(fontSize, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QSize SettingsLink::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so that a fractional advance doesn't cut the last letter.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height())) + 2);
}

void SettingsLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    painter.setPen(isDown() ? withOpacity(m_color, 0.7) : m_color);
    const QFontMetricsF metrics(font());
    painter.drawText(QPointF(0, metrics.ascent()), text());
    // underlinePos() counts down from the baseline, so the ascent turns it into a distance from
    // the top.
    const double underline = metrics.ascent() + metrics.underlinePos();
    painter.fillRect(QRectF(0, underline, metrics.horizontalAdvance(text()), 1), brandYellow());
}

}
