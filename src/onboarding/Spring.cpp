/*
 * Evaluates a damped spring in closed form and tells how long it takes to settle. Keeping the
 * damping fraction just below 1 keeps the damped frequency, a divisor in springPosition, above
 * zero.
 */
#include "onboarding/Spring.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixoranda {

double springPosition(double seconds, double response, double dampingFraction)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.0, 0.999999);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * seconds);
    return 1 - envelope * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double springSettlingSeconds(double response, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.05, 0.999999);
    // Solves e^(-zeta * omega * t) = 0.001 for t: response 0.5 and damping 0.8 give about 0.69
    // seconds.
    return std::log(1000.0) / (zeta * omega);
}

QEasingCurve easeInOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}
