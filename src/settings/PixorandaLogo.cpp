/*
 * Fills three shapes laid out in a 200-unit square, scaled so that the square's width matches the
 * target's. The widget takes a fixed size from the logo size and passes a centred square to the
 * free function, which draws with any painter. That function saves and restores the painter, so
 * the caller's transform and render hints survive the call.
 */
#include "settings/PixorandaLogo.h"

#include "settings/BrandColors.h"
#include "settings/BrandDrawing.h"
#include "settings/HiddenFromScreenReaders.h"

#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

// The pointer in design units: the rounded tip at the upper left, the two wings, the notch.
QPainterPath pointerPath()
{
    QPainterPath path;
    path.moveTo(94.85, 98.54);
    path.quadTo(92, 90, 100.46, 93.06);
    path.lineTo(177.54, 120.94);
    path.quadTo(186, 124, 177.5, 126.96);
    path.lineTo(148.5, 137.04);
    path.quadTo(140, 140, 137.04, 148.5);
    path.lineTo(126.96, 177.5);
    path.quadTo(124, 186, 121.15, 177.46);
    path.closeSubpath();
    return path;
}

}

PixorandaLogo::PixorandaLogo(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(std::max(0.0, size))
{
    hideFromScreenReaders(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

QSize PixorandaLogo::sizeHint() const
{
    // Rounded up so that a fractional size isn't cropped: 25.5 gives a side of 26, and paintEvent
    // leaves 0.25 on each side.
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void PixorandaLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame(QPointF(), QSizeF(width(), height()));
    paintPixorandaLogo(painter, QRectF(frame.center() - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size)));
}

void paintPixorandaLogo(QPainter& painter, const QRectF& square)
{
    // A width of 26 gives a scale of 0.13.
    const double s = square.width() / 200;
    if (s <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(s, s);
    painter.fillPath(continuousRoundedRect(QRectF(0, 0, 200, 200), 56), brandInk());
    painter.fillPath(continuousRoundedRect(QRectF(38, 36, 44, 44), 14), brandYellow());
    static const QPainterPath pointer = pointerPath();
    painter.fillPath(pointer, Qt::white);
    painter.restore();
}

}
