#include "onboarding/OnboardingView.h"

#include "platform/Permissions.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace pixoranda {

namespace {

const QString completedKey = QStringLiteral("onboarding.completed");
const QString stepKey = QStringLiteral("onboarding.step");
const QString resumeKey = QStringLiteral("onboarding.resume");

}

std::optional<OnboardingStep> OnboardingView::initialStep()
{
    Preferences& preferences = Preferences::shared();
    LaunchState state;
    state.resume = preferences.boolValue(resumeKey, false);
    preferences.remove(resumeKey);
    state.completed = preferences.boolValue(completedKey, false);
    state.storedStep = preferences.doubleValue(stepKey);
    state.screenGranted = hasScreenRecordingAccess(int32_t(QCoreApplication::applicationPid()));
    if (state.completed && state.screenGranted)
        state.accessGranted = isAccessibilityTrusted();
    return decideInitialStep(state);
}

std::optional<OnboardingStep> OnboardingView::decideInitialStep(const LaunchState& state)
{
    if (state.completed) {
        if (!state.screenGranted)
            return OnboardingStep::screen;
        if (!state.accessGranted)
            return OnboardingStep::access;
        return std::nullopt;
    }
    if (!state.resume)
        return OnboardingStep::intro;
    const double stored = state.storedStep.value_or(0);
    if (stored != std::floor(stored) || stored < 0 || stored > 5)
        return OnboardingStep::intro;
    const auto step = OnboardingStep(int(stored));
    if (state.screenGranted || step == OnboardingStep::intro || step == OnboardingStep::screen)
        return step;
    return OnboardingStep::screen;
}

OnboardingView::OnboardingView(OnboardingStep step, std::function<void(bool)> onFinish, QWidget* parent)
    : QWidget(parent)
    , m_step(step)
    , m_onFinish(std::move(onFinish))
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Welcome to Pixoranda"), this));
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* later = new QPushButton(QStringLiteral("Done"), this);
    auto* shot = new QPushButton(QStringLiteral("Take a Screenshot"), this);
    connect(later, &QPushButton::clicked, this, [this] { finish(false); });
    connect(shot, &QPushButton::clicked, this, [this] { finish(true); });
    buttons->addStretch();
    buttons->addWidget(later);
    buttons->addWidget(shot);
    column->addLayout(buttons);
}

void OnboardingView::finish(bool tookShot)
{
    Preferences::shared().setBool(completedKey, true);
    Preferences::shared().setDouble(stepKey, 0);
    if (m_onFinish)
        m_onFinish(tookShot);
}

}
