#pragma once
#include "onboarding/OnboardingStep.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>
#include <array>

namespace pixoranda {

// The row of six step dots at the foot of the onboarding window: the current step's dot is a wide
// ink capsule, the others small grey ones, and the change slides between them (0.25 s, ease in
// and out). Each dot is a button to its step, named "Step n of 6" for screen readers, the current
// one checked.
class OnboardingStepDots final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingStepDots(OnboardingStep current, QWidget* parent = nullptr);

    void setCurrent(OnboardingStep step);
    OnboardingStep current() const { return m_current; }
    QAbstractButton* dot(OnboardingStep step) const { return m_dots[std::size_t(step)]; }

    QSize sizeHint() const override;

signals:
    void chosen(OnboardingStep step);

private:
    void layOut();

    OnboardingStep m_current;
    std::array<QAbstractButton*, 6> m_dots {};
    QVariantAnimation m_slide;
};

}
