#pragma once
#include "onboarding/OnboardingStep.h"

#include <QPointF>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace pixoranda {

// Where the AI step stands: nothing started; the bundle was handed to the assistant and the
// window waits for it to connect; the assistant connected.
enum class OnboardingAIState { idle, waiting, connected };

// Everything the onboarding window's texts and buttons depend on.
struct OnboardingState {
    OnboardingStep step = OnboardingStep::intro;
    bool screenGranted = false;
    bool accessGranted = false;
    bool screenRequested = false;
    bool accessRequested = false;
    OnboardingAIState ai = OnboardingAIState::idle;
    std::optional<QString> aiMessage;
    bool claudeInstalled = false;
    bool operator==(const OnboardingState&) const = default;
};

// What a button of a step does when pressed.
enum class OnboardingAction {
    none,
    goScreen,
    goAccess,
    goAI,
    goLater,
    goDone,
    allowScreenRecording,
    quitAndReopen,
    openScreenSettings,
    allowAccessibility,
    installInClaude,
    finishTakingShot,
    finishLater,
};

struct OnboardingButton {
    // Primary: filled, answers Return. Ghost: text-like. Busy: filled grey with a spinner, does
    // nothing. Chip: the "allowed" capsule, not a button at all.
    enum class Kind { primary, ghost, busy, chip };
    Kind kind = Kind::primary;
    QString title;
    OnboardingAction action = OnboardingAction::none;
    bool enabled = true;
    double opacity = 1;
    bool operator==(const OnboardingButton&) const = default;
};

struct OnboardingContent {
    QString pictureLabel;
    QString eyebrow; // empty: the line stays, blank
    QString title;
    QString body;
    std::vector<OnboardingButton> buttons;
    QString hint;
    bool operator==(const OnboardingContent&) const = default;
};

// The step's texts and buttons in its present state.
OnboardingContent onboardingContent(const OnboardingState& state);

// The centres of the two glows of the band, in unit points of the band.
struct OnboardingGlowCentres {
    QPointF a;
    QPointF b;
    bool operator==(const OnboardingGlowCentres&) const = default;
};
OnboardingGlowCentres onboardingGlowCentres(OnboardingStep step);

constexpr std::array<OnboardingStep, 6> allOnboardingSteps { OnboardingStep::intro, OnboardingStep::screen,
    OnboardingStep::access, OnboardingStep::ai, OnboardingStep::later, OnboardingStep::done };
// Back is offered on the steps between the first and the last two.
bool onboardingHasBack(OnboardingStep step);

}
