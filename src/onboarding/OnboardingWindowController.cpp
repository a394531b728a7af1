/*
 * Shows the onboarding window and tells two ways of closing it apart: a close by the user reaches
 * onClose through the event filter, while handleFinish raises m_finishing around its own close, so
 * that only onFinish reports it.
 */
#include "onboarding/OnboardingWindowController.h"

#include <QEvent>
#include <QWidget>

namespace pixoranda {

OnboardingWindowController::OnboardingWindowController(std::unique_ptr<QWidget> window)
    : m_window(std::move(window))
{
    if (m_window)
        m_window->installEventFilter(this);
}

bool OnboardingWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_finishing && onClose) {
        const auto closed = onClose;
        closed();
    }
    return QObject::eventFilter(watched, event);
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
    if (controller->m_window) {
        controller->m_finishing = true;
        // Closing can run code that drops the controller, hence the second test of the weak
        // pointer before the flag is cleared.
        controller->m_window->close();
        if (controller)
            controller->m_finishing = false;
    }
    // The callback usually drops the controller: keep nothing of it after the call.
    if (controller && controller->onFinish) {
        const auto onFinish = controller->onFinish;
        onFinish(tookShot);
    }
}

}
