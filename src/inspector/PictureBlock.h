#pragma once
#include "model/Annotation.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pixoranda {

class EditorModel;
class IconButton;
class ToggleSwitch;
class ValueSlider;

// The look of a selected picture layer (corners, opacity, shadow, a border in the mark's colour),
// replacing its picture and moving it among the other pictures. Edits change this layer only.
class PictureBlock final : public QWidget {
    Q_OBJECT
public:
    PictureBlock(EditorModel& model, QWidget* parent);

    void refresh(const Annotation& mark);
    ValueSlider* corners() const { return m_corners; }
    QLabel* cornersText() const { return m_cornersText; }
    ValueSlider* opacity() const { return m_opacity; }
    QLabel* opacityText() const { return m_opacityText; }
    ToggleSwitch* shadow() const { return m_shadow; }
    ToggleSwitch* border() const { return m_border; }
    QPushButton* replace() const { return m_replace; }
    IconButton* sendBackward() const { return m_backward; }
    IconButton* bringForward() const { return m_forward; }

private:
    EditorModel& m_model;
    ValueSlider* m_corners;
    QLabel* m_cornersText;
    ValueSlider* m_opacity;
    QLabel* m_opacityText;
    ToggleSwitch* m_shadow;
    ToggleSwitch* m_border;
    QPushButton* m_replace;
    IconButton* m_backward;
    IconButton* m_forward;
};

}
