#include "controls/ColorDot.h"

#include "model/QtConversions.h"

#include <QPainter>
#include <cmath>

namespace pixoranda {

namespace {

// A ring between two radii around a centre.
void paintRing(QPainter& painter, QPointF centre, double inner, double outer, const QColor& color)
{
    const double width = outer - inner;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    const double radius = inner + width / 2;
    painter.drawEllipse(centre, radius, radius);
}

}

QColor ColorDot::fill(AnnotationColor color)
{
    if (color == AnnotationColor::sky)
        return QColor::fromRgbF(0, 0.48f, 1);
    return toQt(paletteColor(color));
}

void ColorDot::paint(QPainter& painter, QPointF centre, double diameter, AnnotationColor color, bool selected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = diameter / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(color));
    painter.drawEllipse(centre, radius, radius);
    if (color == AnnotationColor::white)
        paintRing(painter, centre, radius - 0.5, radius, QColor(0, 0, 0, 64));
    paintRing(painter, centre, radius, radius + 2, Qt::white);
    if (selected)
        paintRing(painter, centre, radius + 2, radius + 4, color == AnnotationColor::white ? QColor::fromRgbF(0.6f, 0.6f, 0.6f) : fill(color));
    else
        paintRing(painter, centre, radius + 2, radius + 2.5, QColor(0, 0, 0, 46));
    painter.restore();
}

void CustomColorDot::paint(QPainter& painter, QPointF centre, double diameter, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = diameter / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    paintRing(painter, centre, radius - 0.5, radius, QColor(0, 0, 0, 51));
    paintRing(painter, centre, radius, radius + 2, Qt::white);
    painter.restore();
}

ColorDotButton::ColorDotButton(AnnotationColor color, double diameter, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_diameter(diameter)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    const QString name = QString::fromLatin1(rawValue(color).data(), qsizetype(rawValue(color).size()));
    setAccessibleName(name.left(1).toUpper() + name.mid(1));
}

QSize ColorDotButton::sizeHint() const
{
    const int side = int(std::ceil(m_diameter + 2 * ColorDot::ringReach));
    return QSize(side, side);
}

void ColorDotButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ColorDot::paint(painter, QRectF(rect()).center(), m_diameter, m_color, isChecked());
}

}
