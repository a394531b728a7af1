#pragma once
#include <QSlider>

namespace pixoranda {

// A horizontal slider over a range of real numbers, on a fine integer scale underneath. It reports
// only the user's movements (`moved`, on every step while dragged); `showValue` places the knob without
// reporting, at the nearest end for a value outside the range or not finite, so showing a stored
// value never writes it back. The wheel is left to the scroll view around it: a column scrolls
// over its sliders and never changes them by accident.
class ValueSlider final : public QSlider {
    Q_OBJECT
public:
    ValueSlider(double minimum, double maximum, const QString& name, QWidget* parent = nullptr);

    void showValue(double value);
    double realValue() const;
    double minimumValue() const { return m_minimum; }
    double maximumValue() const { return m_maximum; }
    static constexpr int steps = 10000;

signals:
    void moved(double value);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    double m_minimum;
    double m_maximum;
    bool m_showing = false;
};

}
