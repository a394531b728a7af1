#pragma once
#include "onboarding/OnboardingContent.h"

class QPainter;

namespace pixoranda {

// The warm band at the top of the onboarding window: paper with two soft yellow glows, opaque for
// 250 points and fading out by 390. `width` is the window's.
constexpr double onboardingGlowBandHeight = 390;
void paintOnboardingGlow(QPainter& painter, const OnboardingGlowCentres& centres, double width);
// The centres a fraction `t` of the way from one step's to another's.
OnboardingGlowCentres interpolatedGlowCentres(const OnboardingGlowCentres& from, const OnboardingGlowCentres& to, double t);

}
