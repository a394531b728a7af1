/*
 * Draws a thumb for an existing scroll bar and turns mouse input on it back into changes of that
 * bar. The position lives in the bar alone: presses, drags and the wheel act on it, and its
 * signals bring the repaint. thumb() is the one source of geometry for painting, hit tests and the
 * drag scale. The bar is held by reference, so it must outlive this widget.
 */
#include "controls/OverlayScrollBar.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

constexpr double thumbWidth = 6;
constexpr double hoveredThumbWidth = 8;
constexpr double edgeInset = 2;
constexpr double endInset = 2;
constexpr double minimumThumbLength = 24;

}

OverlayScrollBar::OverlayScrollBar(QScrollBar& bar, QWidget* parent)
    : QWidget(parent)
    , m_bar(bar)
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&m_bar, &QScrollBar::rangeChanged, this, &OverlayScrollBar::follow);
    connect(&m_bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    follow();
}

void OverlayScrollBar::follow()
{
    setVisible(m_bar.maximum() > m_bar.minimum());
    update();
}

QRectF OverlayScrollBar::thumb() const
{
    const double range = m_bar.maximum() - m_bar.minimum();
    const double track = height() - 2 * endInset;
    if (range <= 0 || track <= 0)
        return {};
    const double page = std::max(m_bar.pageStep(), 1);
    // The length is the visible share of the content. With height 204, range 300 and page 100 the
    // track is 200 and the thumb 200 × 100 / 400 = 50; at value 150 its top is 2 + 150 × 150 / 300
    // = 77. The lower bound shrinks with a short track because clamp needs its bounds in order.
    const double length = std::clamp(track * page / (range + page), std::min(minimumThumbLength, track), track);
    const double top = endInset + (track - length) * (m_bar.value() - m_bar.minimum()) / range;
    const double side = m_hovered || m_drag ? hoveredThumbWidth : thumbWidth;
    return QRectF(width() - edgeInset - side, top, side, length);
}

double OverlayScrollBar::valuePerPixel() const
{
    // Range over free travel: in the example of thumb(), 300 / 150 moves the value by 2 per pixel.
    // When the thumb fills the track there is no travel, and the 0 makes a drag do nothing.
    const double travel = height() - 2 * endInset - thumb().height();
    return travel > 0 ? (m_bar.maximum() - m_bar.minimum()) / travel : 0;
}

// The thumb is drawn once per size and look and copied while it moves: a long antialiased
// capsule costs a rasterised span per row on every scroll step.
void OverlayScrollBar::paintEvent(QPaintEvent*)
{
    const QRect shape = thumb().toRect();
    if (shape.isEmpty())
        return;
    const QColor colour(0, 0, 0, m_hovered || m_drag ? 115 : 77);
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(shape.size()) * ratio).toSize();
    if (m_thumb.size() != pixels || m_thumbColour != colour) {
        m_thumb = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_thumb.setDevicePixelRatio(ratio);
        m_thumb.fill(Qt::transparent);
        QPainter capsule(&m_thumb);
        capsule.setRenderHint(QPainter::Antialiasing);
        capsule.setPen(Qt::NoPen);
        capsule.setBrush(colour);
        capsule.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(shape.size())), shape.width() / 2.0, shape.width() / 2.0);
        m_thumbColour = colour;
    }
    QPainter painter(this);
    painter.drawImage(shape.topLeft(), m_thumb);
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QRectF shape = thumb();
    const double y = event->position().y();
    // Only the height is compared, so the thumb can be grabbed across the widget's full width.
    if (y >= shape.top() && y <= shape.bottom()) {
        m_drag = Drag { y, m_bar.value() };
        update();
    } else {
        m_bar.triggerAction(y < shape.top() ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    event->accept();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag)
        return QWidget::mouseMoveEvent(event);
    // Measured from the press, not from the last move, so rounding does not build up; setValue()
    // keeps the result within the range.
    m_bar.setValue(m_drag->startValue + int(std::lround((event->position().y() - m_drag->startY) * valuePerPixel())));
    event->accept();
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_drag.reset();
    update();
    event->accept();
}

// The hidden bar applies its own wheel steps and reports a new value through valueChanged.
void OverlayScrollBar::wheelEvent(QWheelEvent* event) { QCoreApplication::sendEvent(&m_bar, event); }

void OverlayScrollBar::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void OverlayScrollBar::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

}
