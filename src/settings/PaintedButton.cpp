#include "settings/PaintedButton.h"

#include "settings/BrandColors.h"
#include "settings/ShadowCaster.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace pixoranda {

PaintedButton::PaintedButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    m_shadowCaster = new ShadowCaster(this, [this] { return shape(); });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void PaintedButton::refreshLook()
{
    const Look current = look();
    setFixedHeight(int(std::lround(current.height)));
    if (current.fullWidth) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(sizeHint().width());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_shadowCaster->setShadow(current.shadow);
    updateGeometry();
    update();
}

QSize PaintedButton::sizeHint() const
{
    const Look current = look();
    const double label = QFontMetricsF(current.font).horizontalAdvance(text());
    return { int(std::ceil(label + 2 * current.padding)), int(std::lround(current.height)) };
}

QPainterPath PaintedButton::shape() const
{
    return continuousRoundedRect(QRectF(rect()), look().cornerRadius);
}

void PaintedButton::paintEvent(QPaintEvent*)
{
    const Look current = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.fillPath(continuousRoundedRect(frame, current.cornerRadius), current.fill);
    strokeInside(painter, frame, current.cornerRadius, current.borderColor, current.borderWidth);
    if (m_keyboardFocus)
        strokeInside(painter, frame, current.cornerRadius, withOpacity(brandBlue(), 0.7), 2);
    painter.setFont(current.font);
    painter.setPen(current.textColor);
    painter.drawText(frame.adjusted(current.padding, 0, -current.padding, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PaintedButton::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void PaintedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refreshLook();
    QAbstractButton::changeEvent(event);
}

}
