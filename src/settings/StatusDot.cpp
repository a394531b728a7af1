/*
 * Shows a status as a dot painted by the widget itself beside a child label that holds the
 * caption. The layout's left margin, 7 + 6 = 13, keeps the label clear of the dot.
 */
#include "settings/StatusDot.h"

#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/BrandLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace pixoranda {

namespace {

constexpr int dotSide = 7;
constexpr int spacing = 6;

}

StatusDot::StatusDot(const QColor& color, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(dotSide + spacing, 0, 0, 0);
    row->setSpacing(0);
    m_label = brandLabel(text, brandFont(12, QFont::Normal), brandSecondary(), this);
    row->addWidget(m_label);
    row->addStretch();
}

QString StatusDot::text() const { return m_label->text(); }

void StatusDot::setStatus(const QColor& color, const QString& text)
{
    m_color = color;
    m_label->setText(text);
    // The label refreshes itself, but the dot is painted here and needs its own repaint.
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Centred vertically: at height 16 the dot starts at 4.5.
    painter.drawEllipse(QRectF(0, (height() - dotSide) / 2.0, dotSide, dotSide));
}

}
