#pragma once
#include "onboarding/OnboardingContent.h"

#include <QWidget>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace pixoranda {

// The row of buttons under an onboarding step's text. It changes only what changed: a button of
// the same kind and title as one already shown stays the same widget (so keyboard focus, the
// pointer's hover and a press in progress survive, and screen readers see no new children), and a
// row equal to the shown one is left alone.
class OnboardingButtonRow final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingButtonRow(QWidget* parent = nullptr);

    void setButtons(const std::vector<OnboardingButton>& buttons);
    const std::vector<OnboardingButton>& buttons() const { return m_specs; }
    // The widgets as shown, in order: buttons and chips.
    QList<QWidget*> widgets() const;
    // The primary button (Return presses it), when the row has one.
    QAbstractButton* primary() const;

signals:
    // A button was pressed; the action is the one it carries now.
    void triggered(OnboardingAction action);

private:
    QWidget* make(const OnboardingButton& spec);
    void apply(QWidget* widget, const OnboardingButton& spec);
    void press(QWidget* button);

    QHBoxLayout* m_layout = nullptr;
    std::vector<OnboardingButton> m_specs;
    std::vector<QWidget*> m_widgets; // one per spec
};

}
