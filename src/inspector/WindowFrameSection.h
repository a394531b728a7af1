#pragma once
#include "inspector/ModelSection.h"

#include <QButtonGroup>

namespace pixoranda {

// When the drawn window frame goes around the shot: Auto, Always or Off, the style's chrome mode.
class WindowFrameSection final : public ModelSection {
    Q_OBJECT
public:
    WindowFrameSection(EditorModel& model, QWidget* parent);
    QButtonGroup* segments() const { return m_segments; }

protected:
    void refreshContent() override;

private:
    QButtonGroup* m_segments;
};

}
