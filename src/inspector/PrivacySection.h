#pragma once
#include "inspector/ModelSection.h"

#include <QString>

class QLabel;
class QPushButton;

namespace pixoranda {

// Hides the sensitive text found under the capture with redactions, and shows what it did.
class PrivacySection final : public ModelSection {
    Q_OBJECT
public:
    // Shown in place of the result while the accessibility walk still reads the window.
    static inline const QString readingText = QStringLiteral("Still reading the window…");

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
