/*
 * Checks where the tour opens and how it ends. The table test hands complete launch states to a
 * plain decision function. The other two go through the process-wide Preferences store, so they
 * set up the onboarding keys they rely on and clear them at the end. The finishing test follows
 * the call from the view through the static handler to the controller's own callback, which
 * destroys the controller.
 */
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Preferences.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace pixoranda;

// The rows differ in few inputs so that each rule shows. Without the resume flag an unfinished
// tour starts at intro even with step 4 stored. Steps 6, -1 and 2.5 are refused and also give
// intro. Missing Screen Recording pulls steps 2 and 5 back to screen, but leaves step 0 at intro,
// while missing Accessibility does not hold back step 4.
TEST(Onboarding, TheLaunchDecisionFollowsTheStoredProgressAndThePermissions)
{
    using Step = OnboardingStep;
    struct Case {
        OnboardingView::LaunchState state;
        // Empty means that there is no step to open, expected for a completed tour with both
        // permissions granted.
        std::optional<Step> expected;
    };
    // completed, resume, stored step, Screen Recording, Accessibility
    for (const auto& [state, expected] : std::initializer_list<Case> {
             { { true, false, 3, false, true }, Step::screen },
             { { true, true, 3, true, false }, Step::access },
             { { true, false, std::nullopt, true, true }, std::nullopt },
             { { false, false, 4, true, true }, Step::intro },
             { { false, true, 6, true, true }, Step::intro },
             { { false, true, -1, true, true }, Step::intro },
             { { false, true, 2.5, true, true }, Step::intro },
             { { false, true, std::nullopt, true, true }, Step::intro },
             { { false, true, 4, true, false }, Step::later },
             { { false, true, 1, false, false }, Step::screen },
             { { false, true, 0, false, false }, Step::intro },
             { { false, true, 2, false, true }, Step::screen },
             { { false, true, 5, false, true }, Step::screen },
         })
        EXPECT_EQ(OnboardingView::decideInitialStep(state), expected)
            << state.completed << state.resume << state.storedStep.value_or(-9) << state.screenGranted
            << state.accessGranted;
}

// The first decision uses up the flag, so the second one gives intro although the stored step is
// still 1.
TEST(Onboarding, TheResumeFlagIsUsedOnce)
{
    Preferences& preferences = Preferences::shared();
    preferences.remove(QStringLiteral("onboarding.completed"));
    preferences.setBool(QStringLiteral("onboarding.resume"), true);
    preferences.setDouble(QStringLiteral("onboarding.step"), 1);
    const auto decided = [] {
        // The outer optional tells whether the callback ran, the inner one is its answer. The
        // callback writes to this local, so it must run before the lambda returns, which is why
        // the completed key is removed above.
        std::optional<std::optional<OnboardingStep>> step;
        OnboardingView::initialStep([&](std::optional<OnboardingStep> answer) { step = answer; });
        return step; // a tour never completed is decided at once
    };
    EXPECT_EQ(decided(), std::optional(std::optional(OnboardingStep::screen)));
    EXPECT_FALSE(preferences.contains(QStringLiteral("onboarding.resume")));
    EXPECT_EQ(decided(), std::optional(std::optional(OnboardingStep::intro)));
    preferences.remove(QStringLiteral("onboarding.step"));
}

TEST(Onboarding, FinishingRecordsTheTourAndClosesTheWindowBeforeTellingTheShell)
{
    auto window = std::make_unique<QWidget>();
    // The controller takes the window over, so this pointer is good only while the controller
    // lives.
    QWidget* shown = window.get();
    auto controller = std::make_unique<OnboardingWindowController>(std::move(window));
    controller->showWindow();
    ASSERT_TRUE(shown->isVisible());
    std::optional<bool> finished;
    // Starts as true so that a callback that never runs fails the check below.
    bool visibleWhenTold = true;
    // The window's visibility has to be read before the reset, which may take the window with it.
    controller->onFinish = [&](bool tookShot) {
        finished = tookShot;
        visibleWhenTold = shown->isVisible();
        controller.reset(); // the shell drops the controller in its callback
    };
    // Turns null when the controller is destroyed, so the view's callback can outlive it.
    const QPointer<OnboardingWindowController> weak(controller.get());
    OnboardingView view(OnboardingStep::done, [weak](bool tookShot) { OnboardingWindowController::handleFinish(tookShot, weak); });
    view.finish(true);
    EXPECT_EQ(finished, true);
    EXPECT_FALSE(visibleWhenTold);
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(Preferences::shared().boolValue(QStringLiteral("onboarding.completed")), true);
    EXPECT_EQ(Preferences::shared().doubleValue(QStringLiteral("onboarding.step")), 0.0);

    // With the controller gone the view's callback does nothing.
    view.finish(false);
    // The second call passed false, so a value still true shows that the call did not get through.
    EXPECT_EQ(finished, true);
    Preferences::shared().remove(QStringLiteral("onboarding.completed"));
    Preferences::shared().remove(QStringLiteral("onboarding.step"));
}
