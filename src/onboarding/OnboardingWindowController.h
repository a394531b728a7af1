#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace pixoranda {

// Owns the onboarding window, which the shell builds, and reports when the tour finished or the
// window was closed by the user. The view's finish callback holds the controller weakly and goes
// through handleFinish.
class OnboardingWindowController final : public QObject {
    Q_OBJECT
public:
    explicit OnboardingWindowController(std::unique_ptr<QWidget> window);
    ~OnboardingWindowController() override;

    QWidget* window() const { return m_window.get(); }
    void showWindow();

    std::function<void(bool tookShot)> onFinish;
    // The user closed the window (its close button, the window manager's close key): not a finish.
    // The owner lets the controller go, so nothing of the window lives on for the run.
    std::function<void()> onClose;

    // Closes the controller's window, then calls its onFinish; nothing when the controller is gone.
    static void handleFinish(bool tookShot, const QPointer<OnboardingWindowController>& controller);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QWidget> m_window;
    bool m_finishing = false;
};

}
