#include "onboarding/OnboardingWindowController.h"

#include <QWidget>

namespace pixoranda {

OnboardingWindowController::OnboardingWindowController(std::unique_ptr<QWidget> window)
    : m_window(std::move(window))
{
}

OnboardingWindowController::~OnboardingWindowController() = default;

void OnboardingWindowController::showWindow()
{
    if (m_window)
        m_window->show();
}

void OnboardingWindowController::handleFinish(bool tookShot, const QPointer<OnboardingWindowController>& controller)
{
    if (!controller)
        return;
    if (controller->m_window)
        controller->m_window->close();
    // The callback usually drops the controller: keep nothing of it after the call.
    if (controller && controller->onFinish) {
        const auto onFinish = controller->onFinish;
        onFinish(tookShot);
    }
}

}
