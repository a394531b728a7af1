#pragma once
#include "inspector/ModelSection.h"

class QLabel;

namespace pixoranda {

class ValueSlider;

// The shot's drop shadow: its switch and Amount. Both stay usable while the background is off;
// the section is then dimmed and says why nothing shows.
class ShadowSection final : public ModelSection {
    Q_OBJECT
public:
    ShadowSection(EditorModel& model, QWidget* parent);
    ValueSlider* amount() const { return m_amount; }
    QLabel* readout() const { return m_readout; }
    QLabel* hint() const { return m_hint; }

protected:
    void refreshContent() override;

private:
    ValueSlider* m_amount;
    QLabel* m_readout;
    QLabel* m_hint;
};

}
