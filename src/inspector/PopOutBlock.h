#pragma once
#include "model/Annotation.h"

#include <QWidget>

class QLabel;

namespace pixoranda {

class EditorModel;
class ToggleSwitch;
class ValueSlider;

// The lifted copy of a selected pop-out: how much larger, how round, its shadow and whether the
// rest of the shot is dimmed. Every edit also becomes the look of the next pop-out.
class PopOutBlock final : public QWidget {
    Q_OBJECT
public:
    PopOutBlock(EditorModel& model, QWidget* parent);

    void refresh(const Annotation& mark);
    ValueSlider* size() const { return m_size; }
    QLabel* sizeText() const { return m_sizeText; }
    ValueSlider* corners() const { return m_corners; }
    QLabel* cornersText() const { return m_cornersText; }
    ToggleSwitch* shadow() const { return m_shadow; }
    ToggleSwitch* dimsRest() const { return m_dimsRest; }

private:
    ValueSlider* m_size;
    QLabel* m_sizeText;
    ValueSlider* m_corners;
    QLabel* m_cornersText;
    ToggleSwitch* m_shadow;
    ToggleSwitch* m_dimsRest;
};

}
