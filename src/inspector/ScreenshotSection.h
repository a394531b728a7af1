#pragma once
#include "inspector/ModelSection.h"

class QLabel;
class QPushButton;

namespace pixoranda {

class ValueSlider;

// The selected shot on its background: where it sits, how large it is drawn there, and buttons to
// centre it, restore its full size and undo the 3D tilt. Each button is disabled, or for the tilt
// absent, while pressing it would change nothing.
class ScreenshotSection final : public ModelSection {
    Q_OBJECT
public:
    ScreenshotSection(EditorModel& model, QWidget* parent);

    QLabel* position() const { return m_position; }
    ValueSlider* size() const { return m_size; }
    QLabel* percent() const { return m_percent; }
    QPushButton* centre() const { return m_centre; }
    QPushButton* fullSize() const { return m_fullSize; }
    QPushButton* resetTilt() const { return m_resetTilt; }

protected:
    void refreshContent() override;

private:
    QLabel* m_position;
    ValueSlider* m_size;
    QLabel* m_percent;
    QPushButton* m_centre;
    QPushButton* m_fullSize;
    QPushButton* m_resetTilt;
};

}
