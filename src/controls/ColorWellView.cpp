#include "controls/ColorWellView.h"

#include "controls/ColorGridPicker.h"
#include "controls/Popover.h"
#include "model/HexColor.h"
#include "model/QtConversions.h"

#include <QPainter>

namespace pixoranda {

ColorWellView::ColorWellView(const Color& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Custom colour, ") + hexString(color));
    connect(this, &QAbstractButton::clicked, this, &ColorWellView::togglePopover);
}

void ColorWellView::setColor(const Color& color)
{
    m_color = color;
    setAccessibleName(QStringLiteral("Custom colour, ") + hexString(color));
    if (ColorGridPicker* shown = picker())
        shown->setColor(color);
    update();
}

ColorGridPicker* ColorWellView::picker() const
{
    return m_popover && m_popover->isVisible() ? static_cast<ColorGridPicker*>(m_popover->content()) : nullptr;
}

void ColorWellView::togglePopover()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* grid = new ColorGridPicker(m_color);
    connect(grid, &ColorGridPicker::picked, this, &ColorWellView::colorChosen);
    m_popover = new Popover(grid, *this);
    m_popover->present();
}

void ColorWellView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(QColor(0, 0, 0, 38), 0.5));
    painter.setBrush(toQt(m_color));
    painter.drawRoundedRect(capsule, radius, radius);
}

}
