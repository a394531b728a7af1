#pragma once
#include <QWidget>

class QLabel;

namespace pixoranda {

class IconButton;
class ValueSlider;

// The rotation of a mark: the angle read out, 15° turns either way, a slider over −180…180 and
// "Straighten". It only asks: each control reports the angle it wants through `rotationRequested`,
// and the owner shows what the model made of it with `showAngle`.
class RotateControls final : public QWidget {
    Q_OBJECT
public:
    explicit RotateControls(double angle, QWidget* parent = nullptr);

    void showAngle(double angle);
    double angle() const { return m_angle; }
    QLabel* readout() const { return m_readout; }
    IconButton* turnLeft() const { return m_left; }
    IconButton* turnRight() const { return m_right; }
    IconButton* straighten() const { return m_straighten; }
    ValueSlider* slider() const { return m_slider; }

signals:
    void rotationRequested(double degrees);

private:
    double m_angle = 0;
    QLabel* m_readout;
    IconButton* m_left;
    ValueSlider* m_slider;
    IconButton* m_right;
    IconButton* m_straighten;
};

}
