#pragma once
#include "onboarding/OnboardingStep.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace pixoranda {

// The content of the onboarding window: one step of the welcome tour and the way out of it. The
// callback learns whether the user asked to take a first screenshot right away.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    // What the launch decision reads: the stored preferences and both permissions.
    struct LaunchState {
        bool completed = false;
        bool resume = false;
        std::optional<double> storedStep;
        bool screenGranted = false;
        bool accessGranted = false;
    };

    // The step to show at launch, or none when the onboarding is not due. Reads and removes
    // "onboarding.resume".
    static std::optional<OnboardingStep> initialStep();
    static std::optional<OnboardingStep> decideInitialStep(const LaunchState& state);

    OnboardingView(OnboardingStep step, std::function<void(bool tookShot)> onFinish, QWidget* parent = nullptr);

    OnboardingStep step() const { return m_step; }
    // Marks the tour completed and hands the choice to the callback.
    void finish(bool tookShot);

private:
    OnboardingStep m_step;
    std::function<void(bool)> m_onFinish;
};

}
