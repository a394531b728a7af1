#pragma once

namespace pixoranda {

// The steps of the welcome tour, in order; the number is what "onboarding.step" stores.
enum class OnboardingStep {
    intro = 0,
    screen = 1,
    access = 2,
    ai = 3,
    later = 4,
    done = 5,
};

}
