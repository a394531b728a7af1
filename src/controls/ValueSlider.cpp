/*
 * Maps a real range linearly onto integer slider positions and back. showValue raises m_showing
 * while it sets the position, which keeps the valueChanged handler from emitting moved.
 */
#include "controls/ValueSlider.h"

#include <QWheelEvent>
#include <cmath>

namespace pixoranda {

ValueSlider::ValueSlider(double minimum, double maximum, const QString& name, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    setRange(0, steps);
    setSingleStep(steps / 100);
    setPageStep(steps / 10);
    setTracking(true);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(18);
    connect(this, &QSlider::valueChanged, this, [this] {
        if (!m_showing)
            emit moved(realValue());
    });
}

void ValueSlider::showValue(double value)
{
    // Over -180 to 180, a value of 45 gives 225 / 360 * 10000 = 6250. Testing the ends first keeps
    // infinities out of lround; minus infinity matches no branch and stays at 0.
    int position = 0;
    if (std::isnan(value))
        position = 0;
    else if (value >= m_maximum)
        position = steps;
    else if (value > m_minimum)
        position = int(std::lround((value - m_minimum) / (m_maximum - m_minimum) * steps));
    m_showing = true;
    setValue(position);
    m_showing = false;
}

double ValueSlider::realValue() const { return m_minimum + (m_maximum - m_minimum) * value() / double(steps); }

void ValueSlider::wheelEvent(QWheelEvent* event) { event->ignore(); }

}
