#pragma once
#include <QEasingCurve>

namespace pixoranda {

// A damped spring that settles from 0 to 1, given as the other platform's animations give one: the
// response (the period of the undamped oscillation, seconds) and the damping fraction (below 1 it
// overshoots a little). Position at `seconds` after the start:
// 1 − e^(−ζωt)(cos ω_d t + (ζω/ω_d) sin ω_d t), with ω = 2π / response and ω_d = ω√(1 − ζ²).
double springPosition(double seconds, double response, double dampingFraction);
// When the spring is within 0.1 % of its rest: the length of an animation that runs it.
double springSettlingSeconds(double response, double dampingFraction);

// The standard ease-in-out curve: a cubic Bézier through (0, 0), (0.42, 0), (0.58, 1), (1, 1).
QEasingCurve easeInOutCurve();

// The spring as an easing curve for a QVariantAnimation lasting springSettlingSeconds.
template <double Response, double DampingFraction> QEasingCurve springEasing()
{
    QEasingCurve curve;
    curve.setCustomType([](qreal progress) -> qreal {
        if (progress >= 1)
            return 1;
        return springPosition(progress * springSettlingSeconds(Response, DampingFraction), Response, DampingFraction);
    });
    return curve;
}

}
