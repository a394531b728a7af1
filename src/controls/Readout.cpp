/*
 * Turns a double into a whole number for display by rounding or truncating it first, then
 * converting through one shared guard that maps NaN and infinities to 0 and clamps at ±9.0e18.
 */
#include "controls/Readout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pixoranda {

namespace {

long long wholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double limit = 9.0e18; // inside long long, exactly representable
    return static_cast<long long>(std::clamp(value, -limit, limit));
}

}

long long roundedReadout(double value) { return wholeNumber(std::round(value)); }

long long truncatedReadout(double value) { return wholeNumber(std::trunc(value)); }

QString readoutText(long long value, const QString& unit) { return QString::number(value) + unit; }

}
