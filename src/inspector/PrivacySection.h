#pragma once
#include "inspector/ModelSection.h"

class QLabel;
class QPushButton;

namespace pixoranda {

// Hides the sensitive text found under the capture with redactions, and shows what it did.
class PrivacySection final : public ModelSection {
    Q_OBJECT
public:
    PrivacySection(EditorModel& model, QWidget* parent);
    QPushButton* findAndHide() const { return m_button; }
    QLabel* result() const { return m_result; }

protected:
    void refreshContent() override;

private:
    QPushButton* m_button;
    QLabel* m_result;
};

}
